// TXWATCH-MIB as management systems read it: clean under smilint's strictest level, every object
// resolved by snmptranslate, and the numbers it gives the ones the agent answers at. Machines
// without the IETF base modules get reduced copies from base-mibs/ (the system's come first).
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include "station/snmp/snmp_tree.h"

namespace {

// TXWATCH_SOURCE_DIR joins the text after it at compile time, so the build has to define it as a
// quoted string literal.
const QString kMibDir = QStringLiteral(TXWATCH_SOURCE_DIR "/data/snmp");
const QString kBaseDir = QStringLiteral(TXWATCH_SOURCE_DIR "/tests/station/snmp/base-mibs");
// Directories are searched in the order written, so a system copy of a base module wins over the
// reduced one. This has to stay below kMibDir and kBaseDir: namespace-scope objects are
// initialized in order of definition, and the path is built from both.
const QString kSearch = QStringLiteral("/usr/share/snmp/mibs:/usr/share/snmp/mibs/ietf:/usr/share/snmp/mibs/iana:") +
                        kBaseDir + u':' + kMibDir;

// The default status of -1 stands for a tool that did not start or did not finish in time, so it
// cannot be mistaken for a successful exit.
struct ToolRun {
    int status = -1;
    QString out;
};

ToolRun run(const QString& tool, const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // SMIPATH is where smilint looks for imported modules. The empty MIBS keeps the net-snmp tools
    // from loading their default modules, which leaves the one named with -m and its imports.
    env.insert("SMIPATH", kSearch);
    env.insert("MIBS", "");
    p.setProcessEnvironment(env);
    // Warnings on standard error have to land in the same text, because the smilint test compares
    // it with an empty string.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(tool, args);
    if (!p.waitForFinished(30000)) return {};
    return {p.exitCode(), QString::fromUtf8(p.readAll())};
}

// Every name the module defines, in its order.
QStringList definedNames() {
    // EXPECT rather than ASSERT, which needs a function returning void. If the file does not open,
    // the list comes back empty and the size check in the calling test fails.
    QFile f(kMibDir + "/TXWATCH-MIB.txt");
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    QStringList names;
    // Multiline mode lets ^ match at each line's start, so a definition counts when its name
    // stands in the first column. "txwatchOnAir OBJECT-TYPE" gives txwatchOnAir, while an indented
    // mention in a group's list gives nothing.
    static const QRegularExpression def(
        QStringLiteral("^(txwatch\\w+)\\s+(OBJECT-TYPE|NOTIFICATION-TYPE|OBJECT IDENTIFIER|MODULE-IDENTITY|"
                       "OBJECT-GROUP|NOTIFICATION-GROUP|MODULE-COMPLIANCE)"),
        QRegularExpression::MultilineOption);
    for (auto it = def.globalMatch(text); it.hasNext();) names << it.next().captured(1);
    return names;
}

QString numeric(const QString& name) {
    const ToolRun r =
        run(QStringLiteral("snmptranslate"), {"-M", kSearch, "-m", "TXWATCH-MIB", "-On", "TXWATCH-MIB::" + name});
    // The "unresolved: " text cannot equal or begin with a dotted identifier, so a failed lookup
    // fails the caller's comparison and shows the tool's own words.
    return r.status == 0 ? r.out.trimmed() : QStringLiteral("unresolved: ") + r.out.trimmed();
}

// Builds the expected text from the agent's own constant, on a copy. The leading dot matches what
// -On prints, and arc({}) is the module's root itself.
QString arc(std::initializer_list<std::uint32_t> tail) {
    txw::snmp::Oid oid = txw::snmp::kTxwatchArc;
    oid.insert(oid.end(), tail);
    return QStringLiteral(".") + QString::fromStdString(txw::snmp::oidText(oid));
}

}  // namespace

TEST(TxwatchMib, CleanUnderSmilintLevelSix) {
    const QString smilint = QStandardPaths::findExecutable(QStringLiteral("smilint"));
    if (smilint.isEmpty()) GTEST_SKIP() << "smilint is not installed (Debian smitools)";
    const ToolRun r = run(smilint, {"-l", "6", kMibDir + "/TXWATCH-MIB.txt"});
    EXPECT_EQ(r.status, 0);
    // Checked besides the status, so a message that leaves the exit status at 0 still fails the
    // test.
    EXPECT_EQ(r.out, QString());
}

TEST(TxwatchMib, SnmptranslateResolvesEveryObjectUnderTheArc) {
    if (QStandardPaths::findExecutable(QStringLiteral("snmptranslate")).isEmpty())
        GTEST_SKIP() << "snmptranslate is not installed (Debian snmp)";
    const QStringList names = definedNames();
    // Guards the loop below, which would pass without checking a thing if the pattern stopped
    // matching the module.
    ASSERT_GT(names.size(), 30);
    for (const QString& name : names) {
        const QString oid = numeric(name);
        // The added dot makes the prefix end at a whole number: without it a root ending in 88
        // would also accept a neighbour ending in 880.
        EXPECT_TRUE(oid == arc({}) || oid.startsWith(arc({}) + u'.'))
            << name.toStdString() << ": " << oid.toStdString();
    }
}

TEST(TxwatchMib, NumbersAreTheOnesTheAgentAnswersAt) {
    if (QStandardPaths::findExecutable(QStringLiteral("snmptranslate")).isEmpty())
        GTEST_SKIP() << "snmptranslate is not installed (Debian snmp)";
    struct Case {
        const char* name;
        QString oid;
    };
    // These are object identifiers without an instance. A table column such as {1, 2, 1, 2} is
    // table 2, entry 1, column 2, with no row index after it.
    const Case cases[] = {
        {"txwatchMIB", arc({})},
        {"txwatchAlarmRaised", arc({0, 1})},
        {"txwatchAlarmCleared", arc({0, 2})},
        {"txwatchTelemetryLost", arc({0, 3})},
        {"txwatchTelemetryRestored", arc({0, 4})},
        {"txwatchStationName", arc({1, 1, 1})},
        {"txwatchOnAir", arc({1, 1, 3})},
        {"txwatchLastFrameAge", arc({1, 1, 6})},
        {"txwatchFramesDecoded", arc({1, 1, 7})},
        {"txwatchTransmitterId", arc({1, 1, 9})},
        {"txwatchAlarmName", arc({1, 2, 1, 2})},
        {"txwatchAlarmAcknowledged", arc({1, 2, 1, 5})},
        {"txwatchNotifyAlarmName", arc({1, 3, 1})},
        {"txwatchNotifyTime", arc({1, 3, 4})},
    };
    for (const Case& c : cases) EXPECT_EQ(numeric(QString::fromLatin1(c.name)), c.oid) << c.name;

    // What the agent sends and answers lies where the MIB says.
    const std::optional<txw::snmp::Notification> n = [] {
        // Only kind and time are set, so this also shows that an event without values still
        // becomes a full notification.
        txw::JournalEvent e;
        e.kind = QStringLiteral("alarm.raised");
        e.time = QDateTime::currentDateTimeUtc();
        return txw::snmp::notificationOf(e, QStringLiteral("site"));
    }();
    ASSERT_TRUE(n);
    EXPECT_EQ(QStringLiteral(".") + QString::fromStdString(txw::snmp::oidText(n->trap)), numeric("txwatchAlarmRaised"));
    const QStringList notifyNames{"txwatchNotifyAlarmName", "txwatchNotifyAlarmSeverity", "txwatchNotifyReading",
                                  "txwatchNotifyTime"};
    // Has to be an ASSERT, since the loop below indexes four varbinds.
    ASSERT_EQ(n->varbinds.size(), 4u);
    // The module names the object and the varbind names its single instance, hence the ".0" added
    // to the translated number.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(QStringLiteral(".") + QString::fromStdString(txw::snmp::oidText(n->varbinds[i].oid)),
                  numeric(notifyNames[i]) + ".0");
}
