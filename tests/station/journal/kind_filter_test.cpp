// The journal's filter by kind, in the database and in memory (the live view and the reader's
// follow mode): both take a list of kinds by the one rule, "alarm" and "alarm.*" alike.
#include "station/journal/journal_store.h"

#include <QCoreApplication>
#include <QSqlDatabase>

#include <gtest/gtest.h>

namespace {

QSqlDatabase& journal() {
    static int argc = 1;
    static char name[] = "kind_filter_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static QSqlDatabase db = [] {
        const QString connection = QStringLiteral("kinds");
        if (auto e = txw::openJournalForWriting(QStringLiteral(":memory:"), connection)) ADD_FAILURE() << e->text().toStdString();
        return QSqlDatabase::database(connection);
    }();
    return db;
}

TEST(JournalKindFilter, DatabaseAndMemoryAgree) {
    QList<txw::JournalEvent> events;
    for (const char* kind : {"alarm.raised", "alarm.cleared", "alarmist.x", "telemetry.lost", "set.sent", "ALARM.raised",
                             "alarm_x.y"}) {
        txw::JournalEvent e;
        e.time = QDateTime::fromMSecsSinceEpoch(1773489600000 + events.size() * 1000, Qt::UTC);
        e.kind = kind;
        e.severity = QStringLiteral("info");
        e.text = kind;
        events << e;
    }
    ASSERT_FALSE(txw::insertEvents(journal(), events).has_value());

    const struct {
        QStringList kinds;
        const char* expected;  // texts, newest first
    } cases[] = {
        {{"alarm.*"}, "alarm.cleared,alarm.raised"},
        {{"alarm"}, "alarm.cleared,alarm.raised"},
        {{"alarm.raised"}, "alarm.raised"},
        {{"alarm_x.*"}, "alarm_x.y"},  // '_' is a letter here, not a pattern
        {{"telemetry", "set.*"}, "set.sent,telemetry.lost"},
        {{"nothing"}, ""},
    };
    for (const auto& c : cases) {
        txw::JournalQuery q;
        q.kinds = c.kinds;
        q.limit = 0;
        QList<txw::JournalEvent> found;
        ASSERT_FALSE(txw::queryEvents(journal(), q, found).has_value());
        QStringList texts, inMemory;
        for (const auto& e : found) texts << e.text;
        for (auto it = events.crbegin(); it != events.crend(); ++it)
            if (txw::matchesQuery(q, *it)) inMemory << it->text;
        const std::string what = c.kinds.join(',').toStdString();
        EXPECT_EQ(texts.join(',').toStdString(), c.expected) << what;
        EXPECT_EQ(inMemory, texts) << what;
    }
}

}  // namespace
