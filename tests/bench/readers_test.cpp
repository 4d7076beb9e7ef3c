// The floor and the peer of the side-by-side benchmark read a real pty and must write the
// same record as the station's status log for the same frame, or the comparison would be of
// different work.
#include "bench/line_writer.h"
#include "bench/proc_sample.h"
#include "station/core/status_log.h"
#include "station/core/telemetry.h"
#include "station/core/tx_status.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// Polls in short steps; the bound only keeps a broken reader from hanging the test.
template <typename Done>
bool within(int ms, Done done) {
    for (int waited = 0; waited < ms; waited += 5) {
        if (done()) return true;
        QThread::msleep(5);
    }
    return done();
}

// The station's record for the same frame, without its first line (the time stamp).
std::string stationRecordAfterStamp(const std::string& frame) {
    txw::TxStatus status;
    txw::decodeTelemetryFrame(frame, status);
    const std::string record = txw::formatStatusLog(status, true, QDateTime::currentDateTime());
    return record.substr(record.find("\r\n") + 2);
}

struct Case {
    const char* program;
    std::vector<std::size_t> pieces;  // how the frame reaches the line, in writes of these sizes
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.program << " in " << c.pieces.size() << " writes"; }

class ReaderTest : public ::testing::TestWithParam<Case> {};

TEST_P(ReaderTest, WritesTheStationsRecordForAFrame) {
    const Case c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    txbench::Line line;
    ASSERT_FALSE(line.path().isEmpty());
    const QString record = dir.filePath("record.txt");
    QProcess reader;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    reader.setProcessEnvironment(env);
    reader.setProcessChannelMode(QProcess::ForwardedChannels);
    reader.start(QStringLiteral(TXBENCH_BIN_DIR "/") + c.program, {line.path(), record});
    ASSERT_TRUE(reader.waitForStarted(10000));
    ASSERT_TRUE(within(20000, [&] { return txbench::holdsOpen(reader.processId(), line.path()); }));

    // First a line that is two frames at once: like the station, the reader drops it whole.
    const std::string stale = txbench::realisticFrame(0, 7);
    const std::string doubled = stale + stale;
    ASSERT_EQ(::write(line.master(), doubled.data(), doubled.size()), static_cast<ssize_t>(doubled.size()));
    QThread::msleep(100);
    EXPECT_FALSE(QFile::exists(record));

    const std::string frame = txbench::realisticFrame(41, 7);
    std::size_t at = 0;
    for (std::size_t piece : c.pieces) {
        ASSERT_EQ(::write(line.master(), frame.data() + at, piece), static_cast<ssize_t>(piece));
        at += piece;
        QThread::msleep(20);  // each piece arrives in a read of its own
    }
    ASSERT_EQ(at, frame.size());
    ASSERT_TRUE(within(20000, [&] { return QFile::exists(record); }));
    reader.terminate();
    reader.waitForFinished(5000);

    QFile f(record);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray written = f.readAll();
    const qsizetype firstEnd = written.indexOf("\r\n");
    ASSERT_GT(firstEnd, 0);
    EXPECT_TRUE(QRegularExpression(R"(^Update Time\t\d\d/\d\d/\d{4} \d\d:\d\d:\d\d$)")
                    .match(QString::fromLatin1(written.left(firstEnd)))
                    .hasMatch())
        << written.left(firstEnd).toStdString();
    EXPECT_EQ(written.mid(firstEnd + 2).toStdString(), stationRecordAfterStamp(frame));
}

INSTANTIATE_TEST_SUITE_P(FloorAndPeer, ReaderTest,
                         ::testing::Values(Case{"txfloor", {24}}, Case{"txfloor", {8, 8, 8}}, Case{"txpeer", {24}},
                                           Case{"txpeer", {20, 4}}),
                         [](const auto& info) {
                             return std::string(info.param.program) + "_in_" +
                                    std::to_string(info.param.pieces.size()) + "_writes";
                         });

}  // namespace
