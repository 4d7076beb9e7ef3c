// The settings store on a real INI file, and the per-user base folders.
#include "station/core/settings_store.h"
#include "station/core/setting_entries.h"
#include "station/core/station_error.h"
#include "station/core/station_settings.h"
#include "station/core/xdg_paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

#include <functional>

using namespace txw;

namespace {

// Checks SettingsStore against INI files in a temporary folder, along with the default texts, the
// merging of changes and the config and state folders. Tests write through one store and then look
// at the raw bytes, at a second store on the same path, or at the entriesChanged signal. Expected
// and reported changes are both turned into lines of text by described, so that a failure shows
// readable entries. The shared INI file is removed before each test and data row, while the cases
// on change signals use a file each. The environment is set once at the start, and the base folder
// test puts it back after its own changes.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes the missing parent folders first, since opening a file does not create them. An existing
// file is replaced.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A string_view need not end in a NUL, so its length is passed along.
QString q(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// "section/key: before > after", "-" for a missing side: what a failure shows.
QStringList described(const QList<SettingChange>& changes) {
    QStringList lines;
    // All four texts go into one arg call, which fills the places in a single pass. A value that
    // itself contains "%1" is therefore left as it is.
    for (const SettingChange& c : changes)
        lines << QStringLiteral("%1/%2: %3 > %4")
                     .arg(c.section, c.key, c.before.value_or(QStringLiteral("-")),
                          c.after.value_or(QStringLiteral("-")));
    return lines;
}

// std::nullopt on one side means that the entry did not exist there, which is not the same as an
// empty text.
SettingChange change(const char* section, const char* key, std::optional<QString> before,
                     std::optional<QString> after) {
    return {QString::fromLatin1(section), QString::fromLatin1(key), std::move(before), std::move(after)};
}

}  // namespace

class SettingsStoreTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Nothing in the set-up creates the "store" folder, so the first write to this path has to
    // bring it into being.
    QString iniPath() const { return dir_.filePath(QStringLiteral("store/Vesk.conf")); }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        qputenv("XDG_CONFIG_HOME", dir_.filePath("config").toUtf8());
        qputenv("XDG_STATE_HOME", dir_.filePath("state").toUtf8());
    }
    // Runs before every test and every data row, so each begins without a settings file.
    void init() { QFile::remove(iniPath()); }

    void valuesRoundTrip_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("key with a blank") << "Comm Port"
                                          << "3";
        QTest::newRow("empty value") << "Comm Port"
                                     << "";
        // Blanks around an unquoted INI value are dropped on reading, so these have to be
        // protected in the file.
        QTest::newRow("outer blanks") << "IP"
                                      << "  10.0.0.1 ";
        // In Qt's INI format an unquoted comma separates the items of a list.
        QTest::newRow("comma") << "DDNS_URL"
                               << "a,b";
        // In Qt's INI format a leading "@" marks a stored type, so plain text that starts this way
        // has to be escaped.
        QTest::newRow("at sign first") << "PORT"
                                       << "@Variant(x)";
        QTest::newRow("quotes and semicolon") << "SETFREQ"
                                              << "\"1\";2=3";
        QTest::newRow("non-ASCII") << "SETTEMPT" << QStringLiteral("45 \u0E2D\u00B0");
        // A percent sign and a backslash both serve as escape characters in the file, the first in
        // keys and the second in values.
        QTest::newRow("percent and slash") << "IP"
                                           << "50%/x\\y";
    }
    void valuesRoundTrip() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        SettingsStore(iniPath()).write("Setting", key, value);
        // A fresh store on the same file: the write reached the disk.
        QCOMPARE(SettingsStore(iniPath()).read("Setting", key, "default"), value);
    }

    void keyWithBlankIsOneEntryOfTheSectionInTheFile() {
        SettingsStore store(iniPath());
        store.write("Setting", "Comm Port", "3");
        store.write("Setting", "CommON", "1");
        const QByteArray raw = fileBytes(iniPath());
        QVERIFY2(raw.startsWith("[Setting]\n"), raw.constData());
        // The blank of the key is written as %20, yet callers go on using "Comm Port".
        QVERIFY2(raw.contains("\nComm%20Port=3\n"), raw.constData());
        QVERIFY2(raw.contains("\nCommON=1\n"), raw.constData());
        // One bracket means one section header: the second write joined the existing section.
        QCOMPARE(raw.count('['), 1);
    }

    void readsAHandWrittenFile() {
        // Someone editing by hand types the blank in a key as it is and does not quote a comma.
        // Both have to be readable too.
        writeFile(iniPath(), "[Setting]\nComm Port=5\nIP=10.0.0.1, 10.0.0.2\nPORT=\n\n[Ports]\n5=/dev/ttyUSB0\n");
        const SettingsStore store(iniPath());
        QCOMPARE(store.read("Setting", "Comm Port", ""), QString("5"));
        // The value is parsed as a list of two items and joined again with a bare comma, so the
        // blank after the comma is gone.
        QCOMPARE(store.read("Setting", "IP", "0.0.0.0"), QString("10.0.0.1,10.0.0.2"));
        // An entry that is present but empty gives its empty text. The default is for entries that
        // are absent.
        QCOMPARE(store.read("Setting", "PORT", "0"), QString(""));
        QCOMPARE(store.read("Ports", "5", ""), QString("/dev/ttyUSB0"));
    }

    void missingEntriesGiveTheirDefaultAndWriteNothing() {
        const SettingsStore store(iniPath());
        QCOMPARE(store.read("Setting", "SETFREQ", "100.00"), QString("100.00"));
        QCOMPARE(store.read("Other", "SETFREQ", ""), QString(""));
        // Reading defaults must not leave a file behind.
        QVERIFY(!QFile::exists(iniPath()));
    }

    void writeReplacesAndSectionsStaySeparate() {
        SettingsStore store(iniPath());
        store.write("Setting", "PORT", "1000");
        store.write("Setting", "PORT", "2000");
        store.write("Files", "PORT", "other");
        QCOMPARE(store.read("Setting", "PORT", "0"), QString("2000"));
        QCOMPARE(store.read("Files", "PORT", "0"), QString("other"));
        // One entry in each of the two sections. A third would mean that the second write to
        // "Setting" had added a line instead of replacing the first.
        QCOMPARE(fileBytes(iniPath()).count("PORT="), 2);
    }

    void firstRunGivesTheDefaultsOfEveryKey() {
        const SettingsStore store(iniPath());
        // Reads a key with its own default as the fallback. No file exists in this test, so what
        // comes back is the default text itself.
        auto stored = [&](std::string_view key) {
            return store.read(q(kSettingSection), q(key), q(settingDefault(key))).toStdString();
        };
        QCOMPARE(int(convertSwitch(stored("CommON"))), 0);
        QCOMPARE(int(convertSwitch(stored("TCPON"))), 0);
        QCOMPARE(int(convertSwitch(stored("DDNSON"))), 0);
        QCOMPARE(stored("IP"), std::string("0.0.0.0"));
        QCOMPARE(stored("DDNS_URL"), std::string("0.0.0.0"));
        QCOMPARE(stored("PORT"), std::string("0"));
        QCOMPARE(stored("DDNS_PORT"), std::string("0"));
        // The stored default of "Comm Port" is an empty text, and it is the conversion that makes
        // "0" of it.
        QCOMPARE(convertCommPortText(stored("Comm Port")), std::string("0"));
        QVERIFY(stored("Comm Port").empty());
        QCOMPARE(int(convertSetPower(stored("SETPOWER"))), 0);
        QCOMPARE(stored("SETFREQ"), std::string("100.00"));
        QCOMPARE(stored("SETPOWERT"), std::string("5.0"));
        QCOMPARE(stored("SETREFLECTT"), std::string("5.0"));
        QCOMPARE(stored("SETTEMPT"), std::string("45"));
    }

    void aFileThatCannotBeWrittenIsAnError() {
        // A plain file stands where a folder is needed, so the path cannot be created whatever
        // rights the test runs with. Taking away write permission would not stop root.
        writeFile(dir_.filePath("plain"), "not a folder");
        const QString path = dir_.filePath("plain/Vesk.conf");
        SettingsStore store(path);
        try {
            store.write("Setting", "IP", "1.2.3.4");
            QFAIL("the write did not fail");
        } catch (const StationError& e) {
            QCOMPARE(e.number(), kErrFileAccess);
            // The message has to contain the full path, so that the user can tell which file
            // failed.
            QVERIFY2(QString::fromStdString(e.description()).contains(path), e.what());
        }
    }

    // What one write or remove tells: the entries whose text it changed, in one signal.
    void aChangingWriteTellsWhatChanged() {
        using Act = std::function<void(SettingsStore&)>;
        const std::optional<QString> none;
        // One row: the file's content beforehand, a single action on the store, and the changes
        // the signal should carry.
        struct Case {
            const char* name;
            QByteArray file;
            Act act;
            QList<SettingChange> told;  // empty: no signal at all
        };
        // An unchanged text gives no signal, and neither does removing an absent key. An empty
        // text written where no entry was is a change, because the entry now exists.
        const QList<Case> cases{
            {"a change",
             "[Setting]\nPORT=1000\n",
             [](SettingsStore& s) { s.write("Setting", "PORT", "2000"); },
             {change("Setting", "PORT", "1000", "2000")}},
            {"the same text again",
             "[Setting]\nPORT=1000\n",
             [](SettingsStore& s) { s.write("Setting", "PORT", "1000"); },
             {}},
            {"a new key",
             "[Setting]\nPORT=1000\n",
             [](SettingsStore& s) { s.write("Setting", "IP", "10.0.0.1"); },
             {change("Setting", "IP", none, "10.0.0.1")}},
            {"an empty text where none was",
             "",
             [](SettingsStore& s) { s.write("Alerts", "SmtpPassword", ""); },
             {change("Alerts", "SmtpPassword", none, "")}},
            {"a removed key",
             "[Setting]\nPORT=1000\nIP=1.2.3.4\n",
             [](SettingsStore& s) { s.remove("Setting", "IP"); },
             {change("Setting", "IP", "1.2.3.4", none)}},
            {"a removed key that was not there",
             "[Setting]\nPORT=1000\n",
             [](SettingsStore& s) { s.remove("Setting", "IP"); },
             {}},
            {"two keys in one write, one unchanged",
             "[Setting]\nPORT=1000\nTCPON=0\n",
             [](SettingsStore& s) {
                 // PORT keeps its text and is left out. The other two are told in the order in
                 // which they were written, not sorted by key.
                 s.write("Setting", {{"TCPON", "1"}, {"PORT", "1000"}, {"IP", "127.0.0.1"}});
             },
             {change("Setting", "TCPON", "0", "1"), change("Setting", "IP", none, "127.0.0.1")}},
            {"a key twice in one write",
             "[Setting]\nPORT=1000\n",
             [](SettingsStore& s) {
                 // The last value wins and only the net change is told: 1000 to 2, with no mention
                 // of the 1 in between.
                 s.write("Setting", {{"PORT", "1"}, {"PORT", "2"}});
             },
             {change("Setting", "PORT", "1000", "2")}},
            {"a hand-written list read as one text",
             "[Setting]\nIP=a, b\n",
             [](SettingsStore& s) { s.write("Setting", "IP", "a,b"); },
             {}},
            {"the same key of another section",
             "[Setting]\nPORT=1000\n",
             [](SettingsStore& s) { s.write("Files", "PORT", "1000"); },
             {change("Files", "PORT", none, "1000")}},
        };
        for (qsizetype i = 0; i < cases.size(); ++i) {
            const Case& c = cases[i];
            // A file of its own: Qt keeps what it read of a file for a moment.
            const QString path = dir_.filePath(QStringLiteral("cases/%1.conf").arg(i));
            // A case with empty content starts with no file at all.
            if (!c.file.isEmpty()) writeFile(path, c.file);
            SettingsStore store(path);
            // The spy is attached after the file has been prepared and before the action, so it
            // records the action alone.
            QSignalSpy told(&store, &SettingsStore::entriesChanged);
            c.act(store);
            // With no change expected there is no signal to unpack, so the comparison below is
            // skipped.
            if (c.told.isEmpty()) {
                QVERIFY2(told.isEmpty(), c.name);
                continue;
            }
            // Checked before the signal is taken apart: one write gives one signal, however many
            // entries it changed.
            QVERIFY2(told.size() == 1, c.name);
            // The spy keeps each argument as a QVariant, from which the list of changes is taken
            // back.
            QCOMPARE(described(told[0][0].value<QList<SettingChange>>()), described(c.told));
        }
    }

    void aWriteThatFailsTellsNothing() {
        writeFile(dir_.filePath("plain"), "not a folder");
        SettingsStore store(dir_.filePath("plain/Vesk.conf"));
        QSignalSpy told(&store, &SettingsStore::entriesChanged);
        // The signal may go out only for a change that reached the file, so the exception has to
        // come without one.
        QVERIFY_THROWS_EXCEPTION(StationError, store.write("Setting", "IP", "1.2.3.4"));
        QVERIFY(told.isEmpty());
    }

    // What a dialog's run gathers: each entry once, from its first text to its last.
    void changesSeenAreMerged() {
        SettingsStore store(iniPath());
        store.write("Setting", "PORT", "1000");
        // Declared outside the block so that the result outlives the object that gathers it.
        QList<SettingChange> merged;
        {
            // Gathers from here to the end of the block. The first write of PORT came earlier and
            // so serves only as the starting text.
            const SettingChangesSeen seen(store);
            store.write("Setting", "PORT", "2000");
            store.write("Setting", "IP", "10.0.0.1");
            store.write("Setting", "PORT", "3000");
            // This entry goes from absent to 8, to 5 and back to absent. Its first and last states
            // agree, so it must not appear in the result.
            store.write("Alarms", "temperature/delay_on", "8");
            store.write("Alarms", "temperature/delay_on", "5");
            store.remove("Alarms", "temperature/delay_on");  // back to not there
            merged = seen.changes();
        }
        // PORT went from 1000 to 2000 to 3000 and is told once, from 1000 to 3000. It stands
        // before IP because it changed first, although its last change came later.
        QCOMPARE(described(merged), (QStringList{"Setting/PORT: 1000 > 3000", "Setting/IP: - > 10.0.0.1"}));
        // Nothing is gathered once the run is over.
        SettingChangesSeen after(store);
        { const SettingChangesSeen shortLived(store); }
        // The short-lived gatherer has ended by now, and that must not stop the outer one. The
        // outer one began when PORT was 3000, so that is its first text.
        store.write("Setting", "PORT", "4000");
        QCOMPARE(described(after.changes()), (QStringList{"Setting/PORT: 3000 > 4000"}));
    }

    // The "Setting" keys as the settings load reads them, for the journal's rows of the Setup
    // dialog: defaults for missing entries, the byte rule, the order of the load, other keys out.
    void settingEntriesAsTheLoadReadsThem() {
        const std::optional<QString> none;
        const QList<SettingChange> told{
            change("Setting", "PORT", none, "5123"),  // default "0"
            change("Setting", "CommON", none, "0"),   // its default: no change
            change("Setting", "IP", "10.0.0.1", "10.0.0.2"),
            change("Setting", "DDNS_URL", "x", QStringLiteral("\u0E2D")),  // "?" on the wire
            change("Setting", "Unknown", none, "1"),
            change("Ports", "PORT", none, "1"),
            change("Setting", "Comm Port", "3", none),  // back to its default ""
            change("Setting", "TCPON", none, "1"),
        };
        // PORT had no entry before and is shown from its default, 0 to 5123. CommON goes from
        // absent to 0, which reads the same as before, and drops out. The rows follow the order of
        // the load, so TCPON comes first although it was told last.
        QCOMPARE(described(settingEntriesChanged(told)),
                 (QStringList{"Setting/TCPON: 0 > 1", "Setting/IP: 10.0.0.1 > 10.0.0.2", "Setting/PORT: 0 > 5123",
                              "Setting/DDNS_URL: x > ?", "Setting/Comm Port: 3 > "}));
    }

    void defaultPathFollowsTheConfigHome() {
        // A store made without a path uses the config folder that initTestCase has put into the
        // environment.
        QCOMPARE(SettingsStore().path(), dir_.filePath("config") + "/Vesk/Vesk.conf");
        QCOMPARE(SettingsStore::defaultPath(), SettingsStore().path());
    }

    void baseFolders_data() {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QByteArray>("state");
        QTest::addColumn<QString>("configHome");
        QTest::addColumn<QString>("stateHome");
        // The state folder is given with a slash at the end and has to come back without it.
        QTest::newRow("set") << QByteArray("/srv/c") << QByteArray("/srv/s/") << "/srv/c"
                             << "/srv/s";
        // A null QByteArray stands for a variable that is not set. HOME in the expected text is
        // replaced by the test's home folder, which is known only at run time.
        QTest::newRow("unset") << QByteArray() << QByteArray() << "HOME/.config"
                               << "HOME/.local/state";
        // The XDG rules demand absolute paths, so a relative one counts as not set.
        QTest::newRow("relative is ignored") << QByteArray("rel/c") << QByteArray("rel/s") << "HOME/.config"
                                             << "HOME/.local/state";
    }
    void baseFolders() {
        QFETCH(QByteArray, config);
        QFETCH(QByteArray, state);
        QFETCH(QString, configHome);
        QFETCH(QString, stateHome);
        // The real values are saved because later code in the same process reads the same
        // variables.
        const QByteArray savedHome = qgetenv("HOME");
        const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
        const QByteArray savedState = qgetenv("XDG_STATE_HOME");
        const QString home = dir_.filePath("home");
        qputenv("HOME", home.toUtf8());
        // isNull separates "not set" from an empty value; isEmpty would treat the two alike.
        config.isNull() ? qunsetenv("XDG_CONFIG_HOME") : qputenv("XDG_CONFIG_HOME", config);
        state.isNull() ? qunsetenv("XDG_STATE_HOME") : qputenv("XDG_STATE_HOME", state);
        // Both results are taken first and compared after the environment is back. A failing
        // QCOMPARE leaves the function at once and would skip the restoring.
        const QString gotConfig = txw::configHome();
        const QString gotState = txw::stateHome();
        qputenv("HOME", savedHome);
        qputenv("XDG_CONFIG_HOME", savedConfig);
        qputenv("XDG_STATE_HOME", savedState);
        QCOMPARE(gotConfig, QString(configHome).replace("HOME", home));
        QCOMPARE(gotState, QString(stateHome).replace("HOME", home));
    }
};

QTEST_GUILESS_MAIN(SettingsStoreTest)
#include "settings_store_test.moc"
