// The host on a throwaway profile with a face that only takes notes: every subsystem's item in
// the host's order, a reload that reaches the subsystems read in place and starts the exporters
// over, and the benchmarks' bare station with none of them.
#include "station/core/settings_store.h"
#include "station/journal/journal.h"
#include "station/live/station.h"
#include "station/shell/station_host.h"
#include "station/shell/station_ui.h"
#include "station/shell/wire_export.h"
#include "tests/station/export/export_support.h"

#include <QAction>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

// A face without a window: it keeps the captions offered to it, in their order.
class NotingUi : public txw::StationUi {
public:
    // Both kinds of entry go into this one list, so a test can compare the order across plain
    // items and menu actions.
    QStringList items;

    void addItem(const QString& caption, QObject*, Chosen) override { items << caption; }
    // The action belongs to this object. The vector holds pointers, so a returned action keeps its
    // address when later ones are added, but it dies with the face. The tests therefore declare
    // the face before the run that uses it.
    QAction* addMenuAction(const QString& caption) override {
        items << caption;
        actions_.push_back(std::make_unique<QAction>(caption));
        return actions_.back().get();
    }
    void notify(const QString&, const QString&, txw::NoticeLevel) override {}
    void printLine(const QString&) override {}
    void bringUp() override {}
    void watchOperator(QObject*, LoginSeen, SettingSeen, LoginLocked) override {}
    bool permit(txw::OperatorAction) override { return false; }
    QWidget* dialogParent() override { return nullptr; }
    QObject* context() override { return QCoreApplication::instance(); }

private:
    std::vector<std::unique_ptr<QAction>> actions_;
};

// The warnings said while it lives.
class Warnings {
public:
    // Qt takes a plain function as its message handler, so the lambda can capture nothing and the
    // texts live in a static list. That list is shared by all objects of this class: making a
    // second one while the first lives would empty what the first has gathered. Messages caught
    // here are not passed on to the previous handler.
    Warnings() {
        said_.clear();
        previous_ = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtWarningMsg) said_ << text;
        });
    }
    // Puts back the handler found at construction, so objects that overlap have to go in the
    // reverse order of their making.
    ~Warnings() { qInstallMessageHandler(previous_); }
    QStringList matching(const QString& part) const { return said_.filter(part); }

private:
    static inline QStringList said_;
    QtMessageHandler previous_;
};

// A settings and state home of its own for one test. The folder exists before the constructor body
// runs; the body then points the environment at it and only after that makes the store, which
// would otherwise be made under the previous variables. The variables hold for the whole process
// and stay set until the next profile replaces them.
class Profile {
public:
    Profile() {
        qputenv("XDG_CONFIG_HOME", (dir_.path() + "/config").toLocal8Bit());
        qputenv("XDG_STATE_HOME", (dir_.path() + "/state").toLocal8Bit());
        store = std::make_unique<txw::SettingsStore>();
    }
    QString journalPath() const { return dir_.path() + "/state/Vesk/journal.db"; }
    // The events of the journal, oldest first, once the station has stopped.
    QStringList journalTexts() const {
        // Reads through a second journal object on the same file. The rows come by callback, so
        // the event loop is run until the answer is in. When none comes in time, the single text
        // "no answer" is returned; it matches neither "station.start" nor "settings.invalid", so
        // the callers' checks fail instead of passing on an empty list.
        txw::Journal reader{txw::Journal::Options(journalPath())};
        reader.start();
        QStringList out;
        bool answered = false;
        txw::JournalQuery q;
        q.oldestFirst = true;
        reader.query(q, [&](const QList<txw::JournalEvent>& rows, const std::optional<txw::JournalError>&) {
            // Kind and text are joined as "kind: text", which lets a test pick events by prefix or
            // by part.
            for (const auto& r : rows) out << r.kind + ": " + r.text;
            answered = true;
        });
        if (!QTest::qWaitFor([&] { return answered; })) return {"no answer"};
        return out;
    }

    std::unique_ptr<txw::SettingsStore> store;

private:
    QTemporaryDir dir_;
};

}  // namespace

// Each test gives its host a fresh profile and holds the run in an inner block. The end of that
// block stops the station, and what must be true afterwards is checked below it.
class StationHostTest : public QObject {
    Q_OBJECT
private slots:
    void everySubsystemOffersItsItemsInTheHostsOrder();
    void aReloadReachesTheSubsystemsAndStartsTheExportersOver();
    void theBareStationStartsNone();
};

void StationHostTest::everySubsystemOffersItsItemsInTheHostsOrder() {
    Profile p;
    // With an address to listen on, the exporters have an endpoint to offer, which is where
    // "Status Pa&ge" in the list below comes from.
    p.store->write("Export", "Listen", QStringLiteral("127.0.0.1:%1").arg(txwtest::freeLoopbackPort()));
    txw::StationHost host(*p.store);
    NotingUi ui;
    {
        const txw::StationHost::Running running = host.start(ui);
        QCOMPARE(ui.items, (QStringList{"E&vents", "&Trends", "A&lerts", "Status Pa&ge", "Ala&rms",
                                        "Start with the desktop"}));
        QVERIFY(host.exporters());
    }
    // Stopped with the run: the journal says so, the exporters are gone.
    QVERIFY(!host.exporters());
    // The profile is new, so the journal holds this one run: its first event has to be the start
    // and its last the stop.
    const QStringList events = p.journalTexts();
    QVERIFY2(!events.isEmpty() && events.first().startsWith("station.start") && events.last().startsWith("station.stop"),
             qPrintable(events.join('\n')));
}

void StationHostTest::aReloadReachesTheSubsystemsAndStartsTheExportersOver() {
    Profile p;
    const quint16 first = txwtest::freeLoopbackPort();
    p.store->write("Export", "Listen", QStringLiteral("127.0.0.1:%1").arg(first));
    txw::StationHost host(*p.store);
    NotingUi ui;
    {
        const txw::StationHost::Running running = host.start(ui);
        QCOMPARE(host.exporters()->pageUrl(), QStringLiteral("http://127.0.0.1:%1/").arg(first));
        // Remembers how many captions the start offered, so that those added by the reload can be
        // told apart.
        const int offered = ui.items.size();

        // A new port, an alarm setting and an alerts' channel that cannot be used.
        quint16 second = txwtest::freeLoopbackPort();
        while (second == first) second = txwtest::freeLoopbackPort();
        p.store->write("Export", "Listen", QStringLiteral("127.0.0.1:%1").arg(second));
        p.store->write("Alarms", "temperature/delay_on", "soon");
        p.store->write("Alerts", "WebhookUrl", "ftp://192.0.2.1/hook");
        // Put in place just before the reload, so a warning from the start cannot satisfy the
        // checks below.
        const Warnings warnings;
        host.reloadSettings();

        QCOMPARE(host.exporters()->pageUrl(), QStringLiteral("http://127.0.0.1:%1/").arg(second));
        // The new endpoint's item; nothing else is offered again.
        QCOMPARE(ui.items.mid(offered), QStringList{"Status Pa&ge"});
        QVERIFY(!warnings.matching("[Alerts] WebhookUrl").isEmpty());
        QVERIFY(!warnings.matching("[Alarms] temperature/delay_on").isEmpty());
    }
    // Exactly one event is expected: the unusable alarm setting is journalled as invalid, while
    // the alerts' channel shows up among the warnings but not here.
    const QStringList invalid = p.journalTexts().filter("settings.invalid");
    QVERIFY2(invalid.size() == 1 && invalid.first().contains("temperature/delay_on"), qPrintable(invalid.join('\n')));
}

void StationHostTest::theBareStationStartsNone() {
    Profile p;
    p.store->write("Export", "Listen", QStringLiteral("127.0.0.1:%1").arg(txwtest::freeLoopbackPort()));
    // Set before the host is made and taken back once the run is over, so that other tests in this
    // process get the full host. The listening address above is there to show that even a
    // configured exporter stays off.
    qputenv("TXWATCH_BENCH_BARE", "1");
    txw::StationHost host(*p.store);
    NotingUi ui;
    {
        const txw::StationHost::Running running = host.start(ui);
        host.reloadSettings();
        QVERIFY(ui.items.isEmpty());
        QVERIFY(!host.exporters());
    }
    qunsetenv("TXWATCH_BENCH_BARE");
    // The journal counts among what a bare station leaves out: not even its file is created.
    QVERIFY(!QFile::exists(p.journalPath()));
}

QTEST_MAIN(StationHostTest)
#include "station_host_test.moc"
