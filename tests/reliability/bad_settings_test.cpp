// A station started on a damaged settings file and writing its logs to folders that are
// missing, unwritable or full. Whatever the file holds, the station starts and the settings
// load stops only where a conversion fails; whatever the disk does, the readings keep coming.
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include <sys/mount.h>
#include <unistd.h>

#include "line_station.h"
#include "message_answerer.h"
#include "tests/support/txsim_process.h"
#include "station/core/station_settings.h"

using namespace txwtest;

namespace {

const QByteArray kPlaceholder = "GARBAGEPLACEHOLDER";  // stored as it stands, unescaped

// Puts `raw` as the value of `key`, byte for byte, into the settings file: the entry is
// written through the store (which escapes the key the INI way) and its value replaced.
void storeRaw(StationFixture& f, const QString& section, const QString& key, const QByteArray& raw) {
    f.setting(key, QString::fromLatin1(kPlaceholder), section);
    QFile file(f.store().path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray text = file.readAll();
    file.close();
    text.replace(kPlaceholder, raw);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

struct Garbage {
    const char* name;
    QByteArray bytes;
    bool outOfUInt8;  // a number outside 0..255
    bool outOfInt16;  // a number outside the signed 16-bit range
    bool infinite;    // a number too long for a double
};

QList<Garbage> garbageKinds() {
    return {
        {"letters", "COM2 abc", false, false, false},
        {"huge", "99999999999999999999", true, true, false},
        {"negative", "-7", true, false, false},
        {"big negative", "-40000", true, true, false},
        {"10000 digits", QByteArray(10000, '9'), true, true, true},
        {"10000 letters", QByteArray(10000, 'x'), false, false, false},
        {"control characters", QByteArray("\x01\x02\x1b[2J\x7f\x08\t\x0b"), false, false, false},
        {"NUL inside",
         QByteArray("1\0"
                    "99",
                    4),
         false, false, false},
        {"invalid UTF-8", "\xff\xfe\xc3\x28\xa0\xa1\xe2\x28\xa1", false, false, false},
    };
}

// Whether the settings load stops at the step that converts `key` holding `g`.
bool loadStops(std::string_view key, const Garbage& g) {
    if (key == "CommON" || key == "TCPON" || key == "DDNSON") return g.outOfUInt8;
    // The serial link is off here, so the port number is only written back as text.
    if (key == "Comm Port") return g.infinite;
    if (key == "SETPOWER") return g.outOfInt16;
    return false;  // addresses, ports and set-points are taken as they stand
}

// The station survives its watchdog: by the second silent tick the readings are blank.
void stillWorks(LineStation& s) {
    auto& w = s.f.window();
    tick(w);
    tick(w);
    QCOMPARE(panelText(w, 1), QString("---.--"));
    QCOMPARE(openMessageBoxes(), 0);
}

// A small tmpfs for the test's own; unmounted at the end. Needs root.
class TinyDisk {
public:
    explicit TinyDisk(const QString& at) : path_(at) {
        QDir().mkpath(at);
        mounted_ = ::mount("tmpfs", QFile::encodeName(at).constData(), "tmpfs", 0, "size=64k") == 0;
    }
    ~TinyDisk() {
        if (mounted_) ::umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    bool remountReadOnly() {
        return ::mount("tmpfs", QFile::encodeName(path_).constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k") == 0;
    }
    // Fills the disk to the last byte with one file.
    void fill() {
        QFile filler(path_ + "/filler");
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size() && filler.flush()) {}
        filler.close();
        QFile one(path_ + "/filler2");
        if (one.open(QIODevice::WriteOnly)) {
            while (one.write("f", 1) == 1 && one.flush()) {}
        }
    }
    void freeUp() {
        QFile::remove(path_ + "/filler");
        QFile::remove(path_ + "/filler2");
    }
    QString path() const { return path_; }

private:
    QString path_;
    bool mounted_ = false;
};

// Puts the working folder back when the test ends, however it ends.
struct CurrentFolder {
    QString saved = QDir::currentPath();
    ~CurrentFolder() { QDir::setCurrent(saved); }
};

QString skipReasonWithoutMount() {
    return ::geteuid() == 0 ? "mounting a tmpfs was refused (no CAP_SYS_ADMIN here)" : "mounting a tmpfs needs root";
}

}  // namespace

class BadSettingsTest : public QObject {
    Q_OBJECT
private slots:
    void garbageInEveryKey_data();
    void garbageInEveryKey();
    void garbageOutsideTheSettingSection_data();
    void garbageOutsideTheSettingSection();
    void settingsFileOfRandomBytes();
    void logFolderThatCannotExist_data();
    void logFolderThatCannotExist();
    void unwritableMessageLogKeepsBothIntakesRunning();
    void readOnlyLogDisk();
    void fullLogDiskKeepsTheLastRecordWhole();
};

void BadSettingsTest::garbageInEveryKey_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<bool>("stops");
    for (const txw::SettingKey& k : txw::kSettingKeys) {
        for (const Garbage& g : garbageKinds()) {
            const QString key = QString::fromLatin1(k.key.data(), static_cast<qsizetype>(k.key.size()));
            QTest::newRow(qPrintable(key + ": " + g.name)) << key << g.bytes << loadStops(k.key, g);
        }
    }
}

void BadSettingsTest::garbageInEveryKey() {
    QFETCH(QString, key);
    QFETCH(QByteArray, raw);
    QFETCH(bool, stops);
    LineStation s([&](StationFixture& f) {
        // The serial link stays off unless the row damages its switch.
        f.setting("CommON", "0");
        storeRaw(f, "Setting", key, raw);
    });
    auto& w = s.f.window();
    QCOMPARE(w.windowTitle().endsWith("[ Version 2.0.3 ]"), !stops);
    const QString setFreq = w.widgets().get<QLineEdit>("Text2")->text();
    // A stopped load leaves the set-point boxes at their created texts; a completed one puts
    // the stored text there, one byte a character (what is not Latin-1 becomes "?").
    const QString stored = QString::fromLatin1(s.f.store().read("Setting", "SETFREQ", "100.00").toLatin1());
    QCOMPARE(setFreq, stops ? QString("100.05") : stored);
    const bool optionChosen = w.widgets().get<QRadioButton>("Option1(0)")->isChecked() ||
                              w.widgets().get<QRadioButton>("Option1(1)")->isChecked();
    QCOMPARE(optionChosen, !stops);
    stillWorks(s);
}

void BadSettingsTest::garbageOutsideTheSettingSection_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("raw");
    const QList<QPair<QString, QString>> entries = {
        {"Ports", "1"},
        {"Files", "StatusLog"},
        {"Files", "MessageLog"},
        {"Install", "ReportAddress"},
        {"Install", "ReportPort"},
        {"Login", "User"},
        {"Login", "PasswordHash"},
    };
    for (const auto& [section, key] : entries)
        for (const Garbage& g : garbageKinds())
            QTest::newRow(qPrintable(section + "/" + key + ": " + g.name)) << section << key << g.bytes;
}

// Only a garbage device path stops the load (the port cannot open); the rest is used as it
// stands or refused by its user, and the station runs on.
void BadSettingsTest::garbageOutsideTheSettingSection() {
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QByteArray, raw);
    // Garbage log paths may be relative: keep whatever they create inside the profile.
    const CurrentFolder keep;
    LineStation s([&](StationFixture& f) {
        QDir::setCurrent(f.root());
        storeRaw(f, section, key, raw);
    });
    QCOMPARE(s.f.window().comm().PortOpen(), section != "Ports");
    QCOMPARE(s.f.window().windowTitle().endsWith("[ Version 2.0.3 ]"), section != "Ports");
    if (section != "Ports") QVERIFY(sendAndWaitShown(s.f.window(), s.line.pty(), workedFrame()));
    stillWorks(s);
}

void BadSettingsTest::settingsFileOfRandomBytes() {
    LineStation s([](StationFixture& f) {
        QFile file(f.store().path());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        quint32 x = 2463534242u;  // xorshift: the same bytes every run
        QByteArray junk;
        for (int i = 0; i < 256 * 1024; ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            junk.append(static_cast<char>(x & 0xff));
        }
        file.write(junk);
    });
    QVERIFY(!s.f.window().comm().PortOpen());
    stillWorks(s);
}

void BadSettingsTest::logFolderThatCannotExist_data() {
    QTest::addColumn<QString>("folder");  // under the profile
    QTest::newRow("missing folder, created") << "not/yet/there";
    QTest::newRow("under a regular file") << "plainfile/logs";
    QTest::newRow("name too long") << QString(300, 'n');
}

// The readings keep coming whether the logs can be written or not.
void BadSettingsTest::logFolderThatCannotExist() {
    QFETCH(QString, folder);
    LineStation s([&](StationFixture& f) {
        QFile plain(f.root() + "/plainfile");
        QVERIFY(plain.open(QIODevice::WriteOnly));
        f.setting("StatusLog", f.root() + "/" + folder + "/Log-Vesk.txt", "Files");
        f.setting("MessageLog", f.root() + "/" + folder + "/logs.txt", "Files");
    });
    auto& w = s.f.window();
    for (int raw : {8750, 9870}) {
        QVERIFY(sendAndWaitShown(w, s.line.pty(), frameWithFreq(raw)));
        QCOMPARE(panelText(w, 1), QString::number(raw / 100.0, 'f', 2));
    }
    QFile log(s.f.root() + "/" + folder + "/Log-Vesk.txt");
    QCOMPARE(log.exists(), folder.startsWith("not/"));
    stillWorks(s);
}

// Each TCP reply whose log line cannot be appended is reported in one box, and only after the
// reply has been shown; serial frames keep coming in while the box waits for the operator.
void BadSettingsTest::unwritableMessageLogKeepsBothIntakesRunning() {
    TxSimProcess peer(QStringList{"tcp", "--listen", "127.0.0.1:0", "--freq", "101.10"}, "^listening ");
    QVERIFY(peer.started());
    MessageAnswerer answers;
    LineStation s([&](StationFixture& f) {
        QFile plain(f.root() + "/plainfile");
        QVERIFY(plain.open(QIODevice::WriteOnly));
        f.setting("MessageLog", f.root() + "/plainfile/logs.txt", "Files");
        f.setting("TCPON", "1");
        f.setting("IP", "127.0.0.1");
        f.setting("PORT", peer.firstLine().section(':', -1));
    });
    auto& w = s.f.window();
    QTRY_VERIFY_WITH_TIMEOUT(answers.boxes().size() >= 2, kLong);
    for (const AnsweredBox& box : answers.boxes())
        QVERIFY2(box.text.contains("plainfile/logs.txt"), qPrintable(box.text));
    QVERIFY(sendAndWaitShown(w, s.line.pty(), frameWithFreq(8750)));
    QTRY_COMPARE_WITH_TIMEOUT(panelText(w, 1), QString("101.10"), kLong);  // the next reply
    QVERIFY(sendAndWaitShown(w, s.line.pty(), frameWithFreq(9870)));
    QCOMPARE(panelText(w, 1), QString("98.70"));
}

void BadSettingsTest::readOnlyLogDisk() {
    StationFixture probe;
    TinyDisk disk(probe.root() + "/ro");
    if (!disk.mounted()) QSKIP(qPrintable(skipReasonWithoutMount()));
    QVERIFY(QDir().mkpath(disk.path() + "/Vesk"));
    QVERIFY(disk.remountReadOnly());
    static int told = 0;
    told = 0;
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            if (text.contains("status log not written")) ++told;
        });
    LineStation s([&](StationFixture& f) { f.setting("StatusLog", disk.path() + "/Vesk/Log-Vesk.txt", "Files"); });
    for (int raw : {8750, 9870, 8750, 9870}) {
        QVERIFY(sendAndWaitShown(s.f.window(), s.line.pty(), frameWithFreq(raw)));
        QCOMPARE(panelText(s.f.window(), 1), QString::number(raw / 100.0, 'f', 2));
    }
    qInstallMessageHandler(previous);
    QVERIFY(!QFile::exists(disk.path() + "/Vesk/Log-Vesk.txt"));
    // Said once, not once a frame.
    QCOMPARE(told, 1);
    stillWorks(s);
}

// A write that cannot finish leaves the previous record in place; once there is room again
// the next frame replaces it.
void BadSettingsTest::fullLogDiskKeepsTheLastRecordWhole() {
    StationFixture probe;
    TinyDisk disk(probe.root() + "/full");
    if (!disk.mounted()) QSKIP(qPrintable(skipReasonWithoutMount()));
    const QString logPath = disk.path() + "/Log-Vesk.txt";
    LineStation s([&](StationFixture& f) { f.setting("StatusLog", logPath, "Files"); });
    auto& w = s.f.window();
    const auto readLog = [&] {
        QFile f(logPath);
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    };
    QVERIFY(sendAndWaitShown(w, s.line.pty(), frameWithFreq(8750)));
    QVERIFY(readLog().contains("Frequency   \t87.50 Mhz\r\n"));

    disk.fill();
    QVERIFY(sendAndWaitShown(w, s.line.pty(), frameWithFreq(9870)));
    QCOMPARE(panelText(w, 1), QString("98.70"));
    const QString kept = readLog();
    QVERIFY2(kept.contains("Frequency   \t87.50 Mhz\r\n") && kept.endsWith(" W\r\n\r\n"), qPrintable(kept));
    QCOMPARE(kept.count("\r\n"), 13);

    disk.freeUp();
    QVERIFY(sendAndWaitShown(w, s.line.pty(), frameWithFreq(10150)));
    QVERIFY(readLog().contains("Frequency   \t101.50 Mhz\r\n"));
    stillWorks(s);
}

QTEST_MAIN(BadSettingsTest)
#include "bad_settings_test.moc"
