// The --kind and --text filters of txwatch-events with any text in them: the first line is the
// --kind value, the rest the --text value. The command line either refuses them with a message
// or gives a query; the journal's search then finds only events that the in-memory match takes
// (the viewer's rule for new events), and, for printable ASCII filters, exactly those.
#include "station/journal/journal_store.h"
#include "tests/fuzz/fuzz_check.h"
#include "tools/txwatch-events/cli_options.h"

#include <QCoreApplication>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <cstdint>

namespace {

bool printableAscii(const QString& s) {
    for (const QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e) return false;
    return true;
}

QSqlDatabase& journal() {
    static QSqlDatabase* db = [] {
        static int argc = 1;
        static char name[] = "fuzz_event_filters";
        static char* argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
        const QString connection = QStringLiteral("fuzz");
        if (auto e = txw::openJournalForWriting(QStringLiteral(":memory:"), connection)) {
            std::fprintf(stderr, "%s\n", e->text().toLocal8Bit().constData());
            std::abort();
        }
        return new QSqlDatabase(QSqlDatabase::database(connection));
    }();
    return *db;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype cut = bytes.indexOf('\n');
    const QString kinds = QString::fromUtf8(cut < 0 ? bytes : bytes.left(cut));
    const QString text = cut < 0 ? QString() : QString::fromUtf8(bytes.mid(cut + 1));
    QStringList args{QStringLiteral("txwatch-events"), QStringLiteral("--kind"), kinds};
    if (cut >= 0) args << QStringLiteral("--text") << text;
    const txw::EventsOptions options = txw::parseEventsOptions(args, QDateTime::currentDateTimeUtc());
    if (!options.error.isEmpty()) return 0;

    QSqlDatabase& db = journal();
    // The fixed events, and events made of the filter's own words so that some of them match.
    QList<txw::JournalEvent> events;
    const auto add = [&](const QString& kind, const QString& subject, const QString& body) {
        txw::JournalEvent ev;
        ev.time = QDateTime::fromMSecsSinceEpoch(1773489600000 + events.size(), Qt::UTC);
        ev.kind = kind;
        ev.severity = QStringLiteral("info");
        ev.subject = subject;
        ev.text = body;
        events << ev;
    };
    add(QStringLiteral("alarm.raised"), QStringLiteral("temperature"), QStringLiteral("Temperature 61.0 C"));
    add(QStringLiteral("alarm.cleared"), QStringLiteral("reflected"), QStringLiteral("100% back, a_b \\ \"q\""));
    add(QStringLiteral("alarmX"), QStringLiteral("x"), QStringLiteral("ab"));
    add(QStringLiteral("set.sent"), QStringLiteral("FREQ"), QStringLiteral("Set FREQ to 98.10 MHz"));
    for (const QString& k : options.query.kinds) {
        QString kind = k;
        if (kind.endsWith(QStringLiteral(".*"))) kind.chop(1), kind += QStringLiteral("x");
        add(kind, options.query.text, QStringLiteral("#") + options.query.text.toUpper() + QStringLiteral("#"));
        add(kind.toUpper(), QStringLiteral("other"), QStringLiteral("other"));
    }
    if (auto e = txw::insertEvents(db, events)) return 0;  // a text the database cannot hold

    txw::JournalQuery query = options.query;
    query.limit = 0;
    QList<txw::JournalEvent> found;
    const auto error = txw::queryEvents(db, query, found);
    if (error) std::fprintf(stderr, "%s\n", qPrintable(error->text()));
    FUZZ_CHECK(!error.has_value());
    QSet<qint64> foundIds, matchedIds;
    for (const auto& ev : found) foundIds.insert(ev.id);
    for (const auto& ev : events)
        if (txw::matchesQuery(query, ev)) matchedIds.insert(ev.id);
    FUZZ_CHECK(matchedIds.contains(foundIds));
    bool ascii = printableAscii(query.text);
    for (const QString& k : query.kinds) ascii = ascii && printableAscii(k);
    if (ascii) FUZZ_CHECK(foundIds == matchedIds);

    QSqlQuery remove(db);
    remove.exec(QStringLiteral("DELETE FROM events"));
    return 0;
}
