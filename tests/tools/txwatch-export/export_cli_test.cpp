// txwatch-export run as the user runs it, on a temporary profile: the station's history file
// held open for writing while the export reads it.
#include "station/history/history_store.h"
#include "tests/station/history/record_fixture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace txw::history;

namespace {

// Writes small history files and runs txwatch-export on them as a separate process, then checks
// its CSV and JSON, its exit codes and its messages. init() gives each test an empty profile;
// fill() or the test itself stores the records and leaves writer_ open, so the export reads a file
// that another process still holds. second() fixes the raw values, and a spread of 5 moves minimum
// and maximum by 5 raw units: 87.45 to 87.55 MHz, 4999.5 to 5000.5 W. A test that wants the
// history elsewhere has to set historyPath_ before fill().
Record second(std::int64_t start, int spread, int frames) {
    return testing::fixedSecond(start, {8750, 50000, 12, 253, 480, 121, 75, 40, 41}, spread, frames);
}

// The code stays -1 after a crash or a timeout, so it matches none of the codes the tests ask for.
struct Run {
    int code = -1;
    QByteArray out, err;
};

}  // namespace

class ExportCliTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void csvByteForByte();
    void minuteStepsAndJson();
    void longHourlyExportPrintsEachHourOnce();
    void historyPathFromTheSettings();
    void badUsage_data();
    void badUsage();
    void missingHistory();
    void helpAndVersion();

private:
    // The time zone can be chosen per run because it decides both how times without an offset are
    // read and which offset is printed.
    Run run(const QStringList& args, const QString& tz = QStringLiteral("Europe/Berlin"));
    void fill();

    // Declared before writer_, so at the end the store is closed before its directory is deleted.
    std::unique_ptr<QTemporaryDir> profile_;
    std::unique_ptr<HistoryStore> writer_;
    QString historyPath_;
};

// Qt Test calls this before each test function and each data row.
void ExportCliTest::init() {
    // Closes the previous test's store first, as the next line deletes the directory its file lies
    // in.
    writer_.reset();
    profile_ = std::make_unique<QTemporaryDir>();
    historyPath_ = profile_->filePath(QStringLiteral("state/Vesk/history.db"));
}

// Points the program at the profile and waits for its end. No settings file exists unless a test
// writes one, so the history is normally looked for under the state directory.
Run ExportCliTest::run(const QStringList& args, const QString& tz) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), profile_->filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_STATE_HOME"), profile_->filePath(QStringLiteral("state")));
    env.insert(QStringLiteral("TZ"), tz);
    p.setProcessEnvironment(env);
    p.start(qEnvironmentVariable("TXWATCH_BIN_DIR") + QStringLiteral("/txwatch-export"), args);
    Run r;
    if (!p.waitForFinished(30000)) return r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// The writer stays open, as the running station keeps it.
void ExportCliTest::fill() {
    OpenReport report;
    StoreError error;
    writer_ = HistoryStore::openForWriting(historyPath_, QStringLiteral("x"), &report, &error);
    QVERIFY(writer_);
    // 2026-12-18 17:00:00 UTC = 18:00:00 in Berlin; seconds 0, 1 and 3 (2 is a gap).
    const std::int64_t t0 = 1'797'613'200;
    // The frame counts 80, 79 and 2 differ so that each row can be told apart, and they add up to
    // 161 for the minute. The minute record is stored beside the seconds because the default step
    // reads whole minutes.
    std::vector<Record> seconds{second(t0, 0, 80), second(t0 + 1, 5, 79), second(t0 + 3, 1, 2)};
    QVERIFY(!writer_->write(seconds, groupRecords(seconds, 60)));
}

// The start has no offset and is read as Berlin time, while the end is in UTC and means 18:00:05
// there. The range covers five seconds, of which three were recorded.
void ExportCliTest::csvByteForByte() {
    fill();
    const Run r = run({QStringLiteral("--from"), QStringLiteral("2026-12-18T18:00:00"), QStringLiteral("--to"),
                       QStringLiteral("2026-12-18T17:00:05Z"), QStringLiteral("--step"), QStringLiteral("1s"),
                       QStringLiteral("--csv")});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.err, QByteArray());
    // The gap at second 2 gives no row, neither an empty one nor a repeat of the last. Decimals
    // follow the quantity: two for the frequency, one for power, temperature, voltage and current,
    // none for modulation and audio.
    const QByteArray expected =
        "time,frequency_mhz_min,frequency_mhz_mean,frequency_mhz_max,forward_w_min,forward_w_mean,forward_w_max,"
        "reflected_w_min,reflected_w_mean,reflected_w_max,temperature_c_min,temperature_c_mean,temperature_c_max,"
        "supply_v_min,supply_v_mean,supply_v_max,current_a_min,current_a_mean,current_a_max,modulation_min,"
        "modulation_mean,modulation_max,audio_left_min,audio_left_mean,audio_left_max,audio_right_min,"
        "audio_right_mean,audio_right_max,frames\n"
        "2026-12-18T18:00:00+01:00,87.50,87.50,87.50,5000.0,5000.0,5000.0,1.2,1.2,1.2,25.3,25.3,25.3,48.0,48.0,48.0,"
        "12.1,12.1,12.1,75,75,75,40,40,40,41,41,41,80\n"
        "2026-12-18T18:00:01+01:00,87.45,87.50,87.55,4999.5,5000.0,5000.5,0.7,1.2,1.7,24.8,25.3,25.8,47.5,48.0,48.5,"
        "11.6,12.1,12.6,70,75,80,35,40,45,36,41,46,79\n"
        "2026-12-18T18:00:03+01:00,87.49,87.50,87.51,4999.9,5000.0,5000.1,1.1,1.2,1.3,25.2,25.3,25.4,47.9,48.0,48.1,"
        "12.0,12.1,12.2,74,75,76,39,40,41,40,41,42,2\n";
    QCOMPARE(r.out, expected);
    // The same seconds in another time zone: the same instants, their own offset.
    const Run ny = run({QStringLiteral("--from=2026-12-18T17:00:00Z"), QStringLiteral("--to=2026-12-18T17:00:02Z"),
                        QStringLiteral("--step=1s")},
                       QStringLiteral("America/New_York"));
    QCOMPARE(ny.code, 0);
    QCOMPARE(ny.out.split('\n').value(1).left(26), QByteArray("2026-12-18T12:00:00-05:00,"));
    // Three line ends: the header and seconds 0 and 1.
    QCOMPARE(ny.out.count('\n'), 3);
}

void ExportCliTest::minuteStepsAndJson() {
    fill();
    // Dates alone mean midnight in the local time zone, so this range is the whole Berlin day
    // around the recording.
    const Run r = run({QStringLiteral("--from"), QStringLiteral("2026-12-18"), QStringLiteral("--to"),
                       QStringLiteral("2026-12-19"), QStringLiteral("--json")});
    QCOMPARE(r.code, 0);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(r.out, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonArray rows = doc.array();
    QCOMPARE(rows.size(), 1);  // one minute, the default step
    const QJsonObject m = rows.at(0).toObject();
    QCOMPARE(m.value(QStringLiteral("time")).toString(), QStringLiteral("2026-12-18T18:00:00+01:00"));
    // 80 + 79 + 2 frames. The minimum and maximum below come from the second with spread 5, the
    // widest of the three.
    QCOMPARE(m.value(QStringLiteral("frames")).toInt(), 161);
    QCOMPARE(m.value(QStringLiteral("forward_w_min")).toDouble(), 4999.5);
    QCOMPARE(m.value(QStringLiteral("forward_w_max")).toDouble(), 5000.5);
    QCOMPARE(m.value(QStringLiteral("modulation_mean")).toDouble(), 75.0);
    // A range without telemetry: a header only, an empty array.
    const Run none =
        run({QStringLiteral("--from=2026-12-17"), QStringLiteral("--to=2026-12-18"), QStringLiteral("--step=1h")});
    // Having nothing to export is no error. This run names no format, so its lone header also
    // shows that CSV is the default.
    QCOMPARE(none.code, 0);
    QCOMPARE(none.out.count('\n'), 1);
    const Run emptyJson =
        run({QStringLiteral("--from=2026-12-17"), QStringLiteral("--to=2026-12-18"), QStringLiteral("--json")});
    QCOMPARE(emptyJson.out, QByteArray("[]\n"));
}

// Over a year of hours is read in more than one piece; with --from half past an hour, the hour
// where one piece meets the next is still printed once, with all of its minutes.
void ExportCliTest::longHourlyExportPrintsEachHourOnce() {
    // This test stores its own minutes, more than a year apart, in place of the three seconds from
    // fill().
    OpenReport report;
    StoreError error;
    writer_ = HistoryStore::openForWriting(historyPath_, QStringLiteral("x"), &report, &error);
    QVERIFY(writer_);
    const std::int64_t from = 1'735'691'700;  // 2025-01-01T00:35:00Z
    const std::int64_t meet = 1'771'689'600;  // 2026-02-21T16:00:00Z: 10000 hours after 00:00
    std::vector<Record> minutes;
    // The minutes at 16:01 and 16:45 belong to the same hour. A cut 10000 hours after the --from
    // of 00:30 would fall at 16:30, between them, and print the hour twice, with 10 and with 20
    // frames. The minute at 17:01 shows that the next hour is not lost.
    for (const auto& [start, frames] :
         {std::pair<std::int64_t, int>{from, 7}, {meet + 60, 10}, {meet + 2700, 20}, {meet + 3660, 5}}) {
        Record r = second(start, 0, frames);
        // Makes it a minute record; the helper builds records of one second.
        r.seconds = 60;
        minutes.push_back(r);
    }
    // No seconds are stored, so the hours have to be built from the minutes.
    QVERIFY(!writer_->write({}, minutes));
    const Run r = run({QStringLiteral("--from=2025-01-01T00:30:00Z"), QStringLiteral("--to=2026-02-25T00:30:00Z"),
                       QStringLiteral("--step=1h"), QStringLiteral("--csv")},
                      QStringLiteral("UTC"));
    QCOMPARE(r.code, 0);
    QStringList times, frames;
    // Trimming removes the last line end, which would otherwise give an empty row, and mid(1)
    // drops the header. The time is the first column, the frame count the last.
    for (const QByteArray& line : r.out.trimmed().split('\n').mid(1)) {
        times << QString::fromLatin1(line.left(line.indexOf(',')));
        frames << QString::fromLatin1(line.mid(line.lastIndexOf(',') + 1));
    }
    QCOMPARE(times.size(), 3);
    // removeDuplicates() returns how many entries it removed, so 0 means that no hour came twice.
    QCOMPARE(times.removeDuplicates(), 0);
    QVERIFY2(times.at(1).startsWith(QStringLiteral("2026-02-21T16:00:00")), qPrintable(times.join(' ')));
    // 30 is 10 + 20, both minutes of the hour at the meeting point in one row.
    QCOMPARE(frames, (QStringList{"7", "30", "5"}));
}

void ExportCliTest::historyPathFromTheSettings() {
    // Set before fill(), so the file is created here and the default place stays empty. Rows in
    // the output then prove that the setting was followed.
    historyPath_ = profile_->filePath(QStringLiteral("elsewhere/h.db"));
    fill();
    QDir().mkpath(profile_->filePath(QStringLiteral("config/Vesk")));
    QFile conf(profile_->filePath(QStringLiteral("config/Vesk/Vesk.conf")));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write("[Files]\nHistory=" + historyPath_.toUtf8() + "\n");
    // Closing writes the buffered text to disk before the program reads it.
    conf.close();
    const Run r = run({QStringLiteral("--from=2026-12-18T17:00Z"), QStringLiteral("--to=2026-12-18T17:01Z")});
    QCOMPARE(r.code, 0);
    // The header and the one minute.
    QCOMPARE(r.out.count('\n'), 2);
}

// Each row gives the text that the error has to contain, mostly the option or value at fault. The
// two formats are tried in both orders, so the later one must not simply win.
void ExportCliTest::badUsage_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("named");
    const QString from = QStringLiteral("--from=2026-12-18");
    const QString to = QStringLiteral("--to=2026-12-19");
    QTest::newRow("nothing") << QStringList{} << QStringLiteral("--from");
    QTest::newRow("no end") << QStringList{from} << QStringLiteral("--to");
    QTest::newRow("bad month") << QStringList{QStringLiteral("--from=2026-13-01"), to} << QStringLiteral("2026-13-01");
    QTest::newRow("not a time") << QStringList{from, QStringLiteral("--to"), QStringLiteral("tomorrow")}
                                << QStringLiteral("tomorrow");
    QTest::newRow("value missing") << QStringList{from, QStringLiteral("--to")} << QStringLiteral("--to needs a value");
    QTest::newRow("bad step") << QStringList{from, to, QStringLiteral("--step"), QStringLiteral("5m")}
                              << QStringLiteral("5m");
    QTest::newRow("backwards") << QStringList{QStringLiteral("--from=2026-12-19"), QStringLiteral("--to=2026-12-18")}
                               << QStringLiteral("--from must lie before --to");
    QTest::newRow("unknown") << QStringList{from, to, QStringLiteral("--xml")} << QStringLiteral("--xml");
    QTest::newRow("two formats") << QStringList{from, to, QStringLiteral("--csv"), QStringLiteral("--json")}
                                 << QStringLiteral("--csv and --json exclude each other");
    QTest::newRow("two formats, json first") << QStringList{QStringLiteral("--json"), from, to, QStringLiteral("--csv")}
                                             << QStringLiteral("--csv and --json exclude each other");
}

void ExportCliTest::badUsage() {
    QFETCH(QStringList, args);
    QFETCH(QString, named);
    const Run r = run(args);
    // No history file exists in these runs, and a missing one would give code 1. Code 2 shows that
    // the arguments are judged before the file is looked for.
    QCOMPARE(r.code, 2);
    QVERIFY2(QString::fromUtf8(r.err).contains(named), r.err.constData());
    QCOMPARE(r.out, QByteArray());
}

// The arguments are in order and fill() is not called, so the absent file is the one thing left to
// fail on. The message has to carry the error number, the file name and a plain sentence.
void ExportCliTest::missingHistory() {
    const Run r = run({QStringLiteral("--from=2026-12-18"), QStringLiteral("--to=2026-12-19")});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(QByteArray::number(kErrHistoryMissing)), r.err.constData());
    QVERIFY(r.err.contains("history.db"));
    QVERIFY2(r.err.contains("there is no history file at"), r.err.constData());
    QVERIFY(!QFile::exists(historyPath_));  // a read never creates the file
}

// Both options work without a range and without a history file, and they print to standard output.
// The version is compared up to the major number, so a new minor release does not break the test.
void ExportCliTest::helpAndVersion() {
    const Run help = run({QStringLiteral("--help")});
    QCOMPARE(help.code, 0);
    QVERIFY(help.out.startsWith("Usage: txwatch-export --from TIME --to TIME"));
    const Run version = run({QStringLiteral("--version")});
    QCOMPARE(version.code, 0);
    QVERIFY(version.out.startsWith("txwatch-export 2."));
}

QTEST_GUILESS_MAIN(ExportCliTest)
#include "export_cli_test.moc"
