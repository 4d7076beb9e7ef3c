// The journal's CSV: a subject or text that a spreadsheet would take for a formula (or that
// a spreadsheet trims down to one) begins with a quote mark; the rest stands as it is.
#include "station/journal/event_format.h"

#include <gtest/gtest.h>

namespace txw {
namespace {

TEST(EventCsv, CellsThatWouldRunAsFormulasAreDefused) {
    const struct {
        const char* text;
        const char* cell;  // the text's cell in the record
    } cases[] = {
        {"=1+1", "'=1+1"},
        {"+31 6 1234", "'+31 6 1234"},
        {"-2 dB", "'-2 dB"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\t=1+1", "'\t=1+1"},
        {"\r=1+1", "\"'\r=1+1\""},  // quoted as well: it holds a CR
        {"Temperature 61.0 C", "Temperature 61.0 C"},
        {"a-b", "a-b"},
        {" =1", " =1"},
        {"", ""},
    };
    for (const auto& c : cases) {
        JournalEvent e;
        e.time = QDateTime::fromMSecsSinceEpoch(1773457925000, Qt::UTC);
        e.kind = QStringLiteral("login.failed");
        e.severity = QStringLiteral("warning");
        e.subject = QString::fromUtf8(c.text);
        e.text = QString::fromUtf8(c.text);
        e.id = 7;
        const QByteArray cell(c.cell);
        const QByteArray expected = "2026-03-14T03:12:05+00:00,login.failed,warning," + cell + ',' + cell + ",7,{}\r\n";
        EXPECT_EQ(csvRecord(e).toStdString(), expected.toStdString()) << c.text;
    }
}

}  // namespace
}  // namespace txw
