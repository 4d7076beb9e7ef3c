// The times every tool takes, given to every tool as the user types them: each text is taken
// by all of them or refused by all of them with the same words.
#include <QtTest>

#include <QProcess>
#include <QTemporaryDir>

namespace {

// Starts each tool as a separate process with the same time text and checks that they agree on it.
// Each row of the data table holds a text and the refusal expected for it. The test puts that text
// through four command lines, run() reports how each process ended, and reason() cuts the tool's
// explanation out of its stderr. The processes share one temporary profile and a fixed time zone,
// so the user's own settings and clock zone do not decide the result.
struct Run {
    int code = -1;
    QString err;
};

class ToolTimesTest : public QObject {
    Q_OBJECT

    QTemporaryDir profile_;

    // Gives the tool the caller's environment with three variables replaced, starts it and waits
    // for it to end. A code of -1 stands for a process that crashed, did not finish in time or
    // could not be started. No row expects that value, so each of these fails the test.
    Run run(const QString& program, const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), profile_.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), profile_.filePath(QStringLiteral("state")));
        env.insert(QStringLiteral("TZ"), QStringLiteral("Europe/Berlin"));
        p.setProcessEnvironment(env);
        p.start(qEnvironmentVariable("TXWATCH_BIN_DIR") + QLatin1Char('/') + program, args);
        Run r;
        if (!p.waitForFinished(30000)) {
            p.kill();
            // Waits again after the kill, so that the process is gone before the QProcess object
            // is destroyed.
            p.waitForFinished();
            return r;
        }
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    // What follows "'<text>': " in the usage error, up to the end of its line.
    static QString reason(const Run& r, const QString& text) {
        const QString mark = QLatin1Char('\'') + text + QStringLiteral("': ");
        const qsizetype at = r.err.indexOf(mark);
        // A missing mark gives an empty reason, which can never equal the non-empty refusal it is
        // compared with.
        if (at < 0) return {};
        const qsizetype from = at + mark.size();
        return r.err.mid(from, r.err.indexOf(QLatin1Char('\n'), from) - from);
    }

private slots:
    void everyToolTakesOrRefusesTheSameText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("refusal");  // empty: accepted
        QTest::newRow("date and offset-like tail") << "2026-12-12-18:03"
                                                   << "expected the time of day after the date as THH:MM "
                                                      "(a date alone takes no offset)";
        QTest::newRow("+14:00") << "2026-12-12T03:00+14:00"
                                << "";
        // One minute past the limit, next to a row exactly on it: +14:00 is taken and +14:01
        // refused. The two rows at -12:00 do the same for the other end.
        QTest::newRow("+14:01") << "2026-12-12T03:00+14:01"
                                << "the offset must lie from -12:00 to +14:00";
        QTest::newRow("-12:00") << "2026-12-12T03:00-12:00"
                                << "";
        QTest::newRow("-12:01") << "2026-12-12T03:00-12:01"
                                << "the offset must lie from -12:00 to +14:00";
        QTest::newRow("30 February") << "2026-02-30"
                                     << "the day does not exist in that month";
        QTest::newRow("24:00") << "2026-03-14T24:00"
                               << "the hour must lie from 00 to 23";
        // Without a date the text is refused for its form, not for its hour, so the words differ
        // from those of the row above.
        QTest::newRow("24:00 alone") << "24:00"
                                     << "expected a date as YYYY-MM-DD (with an optional time of day) or a span "
                                        "back from now as 90s, 30m, 24h or 7d";
        QTest::newRow("microseconds") << "2026-03-14T03:12:05.123456Z"
                                      << "";
        QTest::newRow("90s") << "90s"
                             << "";
        QTest::newRow("7d") << "7d"
                            << "";
    }

    void everyToolTakesOrRefusesTheSameText() {
        QFETCH(QString, text);
        QFETCH(QString, refusal);
        // Each tool, with the text as its start and as its end; the other end leaves room.
        const QString missing = profile_.filePath(QStringLiteral("no-journal.db"));
        // Covers both ways of passing a value, as an argument of its own and joined with "=". The
        // fixed ends, 1970-01-02 and 9999-12-31, lie outside the dates in the table, so the order
        // of the two ends gives no reason to refuse.
        const struct {
            const char* program;
            QStringList args;
        } uses[] = {
            {"txwatch-events", {"--file", missing, "--since", text}},
            {"txwatch-events", {"--file", missing, "--until=" + text}},
            {"txwatch-export", {"--from", text, "--to", "9999-12-31"}},
            {"txwatch-export", {"--from=1970-01-02", "--to", text}},
        };
        for (const auto& use : uses) {
            const Run r = run(QString::fromLatin1(use.program), use.args);
            // Names the command line and its stderr in the failure message, as the row name alone
            // does not tell which of the four uses failed.
            const QByteArray what = QByteArray(use.program) + ' ' + use.args.join(' ').toUtf8() + ": " + r.err.toUtf8();
            if (refusal.isEmpty()) {
                // Taken: the tool goes on to its file, which this profile does not have.
                QVERIFY2(r.code == 1, what.constData());
                // The exit code alone would not show that the text was taken, so stderr must also
                // hold no complaint quoting it.
                QVERIFY2(!r.err.contains(QLatin1Char('\'') + text + QStringLiteral("': ")), what.constData());
            } else {
                // Status 2 marks a usage error, as against 1 for a file that cannot be used.
                QVERIFY2(r.code == 2, what.constData());
                QVERIFY2(reason(r, text) == refusal, what.constData());
            }
        }
    }
};

}  // namespace

QTEST_GUILESS_MAIN(ToolTimesTest)
#include "tool_times_test.moc"
