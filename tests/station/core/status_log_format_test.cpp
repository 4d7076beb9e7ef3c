// The status log record, byte for byte.
#include "station/core/status_log.h"
#include "station/core/telemetry.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QTime>

namespace txw {
namespace {

// Checks the text that formatStatusLog builds from a TxStatus, a flag for frames coming in and a
// clock time. The first test decodes a real frame and compares the whole record, while the others
// set fields by hand and look for single lines. This fixed time has one-digit parts, so the
// records show that day, month and hour parts are padded to two digits.
const QDateTime kClock(QDate(2024, 3, 5), QTime(14, 7, 9));

TEST(FormatStatusLog, RecordOfTheWorkedFrame) {
    // The expected readings follow from byte pairs, high byte first. The voltage, for example, is
    // 5 * 256 + 210 = 1490 tenths, shown as 149.0.
    const std::string frame{
        31, 65,  1, 34, 46, 0, static_cast<char>(195), 80, 34, 46, 1, 66, 5, static_cast<char>(210), 0, 72, 0, 9,
        0,  100, 0, 99, 13, 10};
    TxStatus status;
    decodeTelemetryFrame(frame, status);
    EXPECT_EQ(formatStatusLog(status, true, kClock),
              "Update Time\t05/03/2024 14:07:09\r\n"
              "ID          \t08001\r\n"
              "Power       \tON\r\n"
              "Frequency   \t87.50 Mhz\r\n"
              "ON-Air      \tYes\r\n"
              "Freq Status \tUnlock\r\n"
              "Forward     \t5000.0 W\r\n"
              "Reflect     \t875.0 W\r\n"
              "Temperature \t32.2 C.\r\n"
              "Voltage    \t149.0 V\r\n"
              "Current    \t7.2 A\r\n"
              "Mod        \t9 W\r\n"
              "\r\n");
}

TEST(FormatStatusLog, LockedTransmitterAndTheOtherFlagTexts) {
    TxStatus status;
    status.idText = "00012";
    status.frequencyText = "98.50";
    status.onAir = true;
    status.frequencyLocked = true;
    const std::string onAir = formatStatusLog(status, true, kClock);
    // The first line is 33 bytes long: 12 for the label and tab, 19 for date and time, 2 for CR
    // LF.
    EXPECT_EQ(onAir.substr(0, 33), "Update Time\t05/03/2024 14:07:09\r\n");
    // The CR LF on both sides of the wanted text makes the match cover a complete line.
    EXPECT_NE(onAir.find("\r\nID          \t00012\r\n"), std::string::npos);
    EXPECT_NE(onAir.find("\r\nFrequency   \t98.50 Mhz\r\n"), std::string::npos);
    EXPECT_NE(onAir.find("\r\nON-Air      \tYes\r\n"), std::string::npos);
    EXPECT_NE(onAir.find("\r\nFreq Status \tLock\r\n"), std::string::npos);

    status.onAir = false;
    const std::string offAir = formatStatusLog(status, false, kClock);
    EXPECT_NE(offAir.find("\r\nPower       \tOFF\r\n"), std::string::npos);
    EXPECT_NE(offAir.find("\r\nON-Air      \tNo\r\n"), std::string::npos);
}

// "Power" says whether frames come in (the link), "ON-Air" what the transmitter says of its
// carrier: the two are set apart in every combination.
TEST(FormatStatusLog, PowerFollowsTheLinkAndOnAirTheTransmitter) {
    struct Case {
        bool frameSeen, onAir;
        const char* power;
        const char* onAirText;
    };
    // The two rows with unequal flags matter most: they fail if either line is taken from the
    // wrong flag.
    for (const Case& c : {Case{true, true, "ON", "Yes"}, Case{true, false, "ON", "No"}, Case{false, true, "OFF", "Yes"},
                          Case{false, false, "OFF", "No"}}) {
        TxStatus status;
        status.onAir = c.onAir;
        const std::string record = formatStatusLog(status, c.frameSeen, kClock);
        SCOPED_TRACE(testing::Message() << "frame seen " << c.frameSeen << ", on air " << c.onAir);
        EXPECT_NE(record.find(std::string("\r\nPower       \t") + c.power + "\r\n"), std::string::npos) << record;
        EXPECT_NE(record.find(std::string("\r\nON-Air      \t") + c.onAirText + "\r\n"), std::string::npos) << record;
    }
}

TEST(FormatStatusLog, ReadingBytesGoInUnchanged) {
    TxStatus status;
    // The length is given because the identifier holds a NUL in the middle.
    status.idText = std::string("\xE9\x00z", 3);  // a reply may carry any 8-bit text
    const std::string record = formatStatusLog(status, false, QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59)));
    EXPECT_EQ(record.substr(0, 33), "Update Time\t31/12/2023 23:59:59\r\n");
    // Again with a length: 13 bytes of label and tab, 3 of identifier and 2 of CR LF. Without it
    // the search text would end at the NUL.
    EXPECT_NE(record.find(std::string("ID          \t\xE9\x00z\r\n", 18)), std::string::npos);
}

}  // namespace
}  // namespace txw
