// The MQTT publisher against a real Mosquitto broker on loopback: the retained status and the
// online flag, the events, a broker that is down at start or goes away, a refused login, and
// the last will when the station is killed.
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>

#include "export_support.h"
#include "station/export/export_mqtt.h"

using namespace txw;
using namespace txwtest;

namespace {

SnapshotPtr snapshot(std::int32_t forwardTenths) {
    auto s = std::make_shared<ExportSnapshot>();
    s->station = "Hilltop";
    s->raw = {true, 42, 9870, forwardTenths, 31, 355, 489, 122, 87, 310, 305};
    s->onAir = true;
    s->telemetryUp = true;
    s->transmitterId = 42;
    s->time = QDateTime::currentDateTimeUtc();
    return s;
}

JournalEvent journalEvent(int id) {
    JournalEvent e;
    e.id = id;
    e.time = QDateTime::currentDateTimeUtc();
    e.kind = "alarm.raised";
    e.severity = "warning";
    e.subject = "temperature";
    e.text = QStringLiteral("event %1").arg(id);
    return e;
}

MqttOptions optionsFor(quint16 port, const QString& station = "Hilltop") {
    MqttOptions o;
    o.address = {false, "127.0.0.1", port};
    o.station = station;
    o.reconnectMinSeconds = 1;
    o.reconnectMaxSeconds = 1;
    o.reachWarningMs = 300;
    return o;
}

std::vector<int> eventIds(const Subscriber& sub, const QString& topic) {
    std::vector<int> ids;
    for (const MqttMessage& m : sub.on(topic)) ids.push_back(QJsonDocument::fromJson(m.payload).object()["id"].toInt());
    return ids;
}

double forwardOf(const MqttMessage& m) { return QJsonDocument::fromJson(m.payload).object()["forward_w"].toDouble(); }

// The publisher's reports, recorded on this thread: the library's thread hands each one over.
class ChangeLog : public QObject {
public:
    explicit ChangeLog(MqttPublisher* publisher) {
        connect(publisher, &MqttPublisher::connectionChanged, this,
                [this](bool up, const QString& message) { list_.emplace_back(up, message); });
    }
    std::size_t size() const { return list_.size(); }
    const std::pair<bool, QString>& at(std::size_t i) const { return list_.at(i); }

private:
    std::vector<std::pair<bool, QString>> list_;
};

}  // namespace

class ExportMqttTest : public QObject {
    Q_OBJECT
private slots:
    void retainedStatusOnlineAndEvents();
    void statusIsRateLimitedAndTheLatestWins();
    void brokerDownAtStartThenBack();
    void refusedLoginIsReportedOnce();
    void stopsWhileStillLookingForTheBroker();
    void tlsWithTheConfiguredAuthority();
    void lastWillWhenTheStationIsKilled();
};

void ExportMqttTest::retainedStatusOnlineAndEvents() {
    Broker broker;
    QVERIFY2(broker.start(), "mosquitto did not start (scripts/bootstrap installs it)");
    auto publisher = std::make_unique<MqttPublisher>(optionsFor(broker.port(), "site/a+b #1"));
    ChangeLog changes(publisher.get());
    QString error;
    QVERIFY(publisher->start(&error));
    QVERIFY(waitFor([&] { return publisher->connected(); }, 5000));
    const QString base = "txwatch/site_a_b__1/";
    Subscriber early(broker.port());
    QVERIFY(early.waitConnected(5000));
    publisher->onSnapshot(snapshot(5123));
    QVERIFY(waitFor([&] { return !early.on(base + "status").empty(); }, 5000));

    // A subscriber that comes once the broker has it gets the retained status and online flag.
    Subscriber late(broker.port());
    QVERIFY(late.waitConnected(5000));
    QVERIFY(waitFor([&] { return !late.on(base + "status").empty() && !late.on(base + "online").empty(); }, 5000));
    const MqttMessage status = late.on(base + "status").back();
    QVERIFY(status.retained);
    QCOMPARE(forwardOf(status), 512.3);
    const QJsonObject doc = QJsonDocument::fromJson(status.payload).object();
    for (const char* key :
         {"frequency_mhz", "forward_w", "reflected_w", "temperature_c", "supply_v", "current_a", "modulation",
          "audio_left", "audio_right", "on_air", "locked", "telemetry_up", "alarms", "forecasts", "time"})
        QVERIFY2(doc.contains(key), key);
    QCOMPARE(late.on(base + "online").back().payload, QByteArray("online"));
    QVERIFY(late.on(base + "online").back().retained);

    QCOMPARE(doc["on_air"], QJsonValue(true));
    // Telemetry lost: the carrier and the lock are unknown on the broker too, not off.
    auto blanked = std::make_shared<ExportSnapshot>(*snapshot(5123));
    blanked->raw.valid = false;
    blanked->telemetryUp = false;
    publisher->onSnapshot(blanked);
    const auto lastStatus = [&] { return QJsonDocument::fromJson(late.on(base + "status").back().payload).object(); };
    QVERIFY(waitFor([&] { return lastStatus()["forward_w"].isNull(); }, 5000));
    QVERIFY(lastStatus()["on_air"].isNull());
    QVERIFY(lastStatus()["locked"].isNull());
    QCOMPARE(lastStatus()["telemetry_up"], QJsonValue(false));

    publisher->onEvent(journalEvent(1));
    publisher->onEvent(journalEvent(2));
    QVERIFY(waitFor([&] { return eventIds(late, base + "events").size() == 2; }, 5000));
    QCOMPARE(eventIds(late, base + "events"), (std::vector<int>{1, 2}));
    QVERIFY(!late.on(base + "events").front().retained);
    QCOMPARE(late.on(base + "events").front().qos, 1);

    // Going away in order says "offline", retained.
    publisher.reset();
    QVERIFY(waitFor([&] { return late.on(base + "online").back().payload == "offline"; }, 5000));
    QCOMPARE(changes.size(), 1);
    QVERIFY(changes.at(0).first);
}

void ExportMqttTest::statusIsRateLimitedAndTheLatestWins() {
    Broker broker;
    QVERIFY(broker.start());
    Subscriber sub(broker.port());
    QVERIFY(sub.waitConnected(5000));
    MqttPublisher publisher(optionsFor(broker.port()));
    QString error;
    QVERIFY(publisher.start(&error));
    QVERIFY(waitFor([&] { return publisher.connected(); }, 5000));
    for (int i = 1; i <= 40; ++i) publisher.onSnapshot(snapshot(i * 10));
    const QString topic = "txwatch/Hilltop/status";
    // The first goes at once, the last after the interval; nothing in between.
    QVERIFY(waitFor([&] { return !sub.on(topic).empty() && forwardOf(sub.on(topic).back()) == 40.0; }, 4000));
    QCOMPARE(forwardOf(sub.on(topic).front()), 1.0);
    QCOMPARE(sub.on(topic).size(), size_t(2));
}

// The broker out of reach (a relay in front of it, closed or cut), while the test's own
// subscriber stays connected to the broker itself and sees whatever gets through.
void ExportMqttTest::brokerDownAtStartThenBack() {
    Broker broker;
    QVERIFY(broker.start());
    Subscriber sub(broker.port());
    QVERIFY(sub.waitConnected(5000));
    Relay relay(freeLoopbackPort(), broker.port());
    MqttPublisher publisher(optionsFor(relay.port()));
    ChangeLog changes(&publisher);
    QString error;
    QVERIFY(publisher.start(&error));
    publisher.onSnapshot(snapshot(2500));
    for (int i = 1; i <= 3; ++i) publisher.onEvent(journalEvent(i));
    QVERIFY(waitFor([&] { return changes.size() == 1; }, 3000));
    QCOMPARE(changes.at(0).first, false);
    QVERIFY2(changes.at(0).second.contains(QStringLiteral("127.0.0.1:%1").arg(relay.port())),
             qPrintable(changes.at(0).second));
    QCOMPARE(publisher.queuedEvents(), size_t(3));

    const QString events = "txwatch/Hilltop/events";
    QVERIFY(relay.open());
    QVERIFY(waitFor([&] { return publisher.connected(); }, 8000));
    QVERIFY(waitFor([&] { return eventIds(sub, events).size() >= 3; }, 5000));
    QCOMPARE(publisher.queuedEvents(), size_t(0));
    // The status waiting since before the connection is there, retained.
    QVERIFY(waitFor([&] { return !sub.on("txwatch/Hilltop/status").empty(); }, 5000));
    QCOMPARE(forwardOf(sub.on("txwatch/Hilltop/status").back()), 250.0);

    // The broker goes away: said once; events meanwhile wait, then go out once each.
    relay.cut();
    QVERIFY(waitFor([&] { return !publisher.connected(); }, 5000));
    publisher.onEvent(journalEvent(4));
    publisher.onEvent(journalEvent(5));
    QVERIFY(waitFor([&] { return changes.size() == 3; }, 3000));
    QVERIFY(changes.at(2).second.contains("lost"));
    QCOMPARE(publisher.queuedEvents(), size_t(2));
    QVERIFY(relay.open());
    std::vector<int> ids;
    QVERIFY(waitFor(
        [&] {
            ids = eventIds(sub, events);
            return std::count(ids.begin(), ids.end(), 5) > 0;
        },
        8000));
    QVERIFY(ids.size() >= 5);
    QCOMPARE(std::vector<int>(ids.begin(), ids.begin() + 5), (std::vector<int>{1, 2, 3, 4, 5}));
    // What waited goes out once. (An earlier event whose acknowledgement the cut took with it
    // comes again: QoS 1 is at least once, and the id tells the copies apart.)
    QCOMPARE(std::count(ids.begin(), ids.end(), 4), 1);
    QCOMPARE(std::count(ids.begin(), ids.end(), 5), 1);
    QVERIFY(waitFor([&] { return changes.size() == 4; }, 3000));
    QVERIFY(changes.at(3).first);
    QCOMPARE(publisher.droppedEvents(), 0u);
}

void ExportMqttTest::refusedLoginIsReportedOnce() {
    QTemporaryDir dir;
    const QString passwords = txwtest::brokerPasswordFile(dir, "station", "right-pass");
    QVERIFY(!passwords.isEmpty());
    Broker broker(0, passwords);
    QVERIFY2(broker.start(), qPrintable(broker.log()));

    MqttOptions wrong = optionsFor(broker.port());
    wrong.user = "station";
    wrong.password = "wrong-pass";
    wrong.reachWarningMs = 10000;  // the refusal is what speaks here
    MqttPublisher refused(wrong);
    ChangeLog changes(&refused);
    QString error;
    QVERIFY(refused.start(&error));
    QVERIFY(waitFor([&] { return changes.size() >= 1; }, 5000));
    // Several retries later (one a second), still the one message.
    QTest::qWait(2500);
    QCOMPARE(changes.size(), 1);
    const QString message = changes.at(0).second;
    QVERIFY2(message.contains("refused") && message.contains("connack 5"), qPrintable(message));
    QVERIFY(!message.contains("wrong-pass"));

    MqttOptions right = wrong;
    right.password = "right-pass";
    MqttPublisher accepted(right);
    QVERIFY(accepted.start(&error));
    QVERIFY(waitFor([&] { return accepted.connected(); }, 5000));
}

// Ending the station while the first connection has not yet come about: the retries stop,
// nothing is left running.
void ExportMqttTest::stopsWhileStillLookingForTheBroker() {
    MqttOptions o = optionsFor(freeLoopbackPort());
    o.reconnectMinSeconds = 30;
    o.reconnectMaxSeconds = 30;
    auto publisher = std::make_unique<MqttPublisher>(o);
    ChangeLog changes(publisher.get());
    QString error;
    QVERIFY(publisher->start(&error));
    publisher->onEvent(journalEvent(1));
    QVERIFY(waitFor([&] { return changes.size() == 1; }, 3000));
    QElapsedTimer t;
    t.start();
    publisher.reset();
    // Well inside the 30 s the next try would take.
    QVERIFY(t.elapsed() < 20000);
}

void ExportMqttTest::tlsWithTheConfiguredAuthority() {
    QTemporaryDir dir;
    QVERIFY(makeCertificate(dir.filePath("broker.pem"), dir.filePath("broker.key")));
    QVERIFY(makeCertificate(dir.filePath("stranger.pem"), dir.filePath("stranger.key")));
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                          QFileDevice::ExeGroup | QFileDevice::ExeOther);
    // A plain listener for the test's subscriber, a TLS one for the station.
    Broker broker;
    const quint16 tlsPort = freeLoopbackPort();
    broker.addConfig("listener " + QByteArray::number(tlsPort) + " 127.0.0.1\ncertfile " +
                     QFile::encodeName(dir.filePath("broker.pem")) + "\nkeyfile " +
                     QFile::encodeName(dir.filePath("broker.key")) + "\n");
    QVERIFY2(broker.start(), qPrintable(broker.log()));
    Subscriber sub(broker.port());
    QVERIFY(sub.waitConnected(5000));

    MqttOptions o = optionsFor(tlsPort);
    o.address.tls = true;
    o.caFile = dir.filePath("broker.pem");
    MqttPublisher publisher(o);
    QString error;
    QVERIFY(publisher.start(&error));
    QVERIFY(waitFor([&] { return publisher.connected(); }, 8000));
    publisher.onSnapshot(snapshot(4321));
    QVERIFY(waitFor([&] { return !sub.on("txwatch/Hilltop/status").empty(); }, 5000));
    QCOMPARE(forwardOf(sub.on("txwatch/Hilltop/status").back()), 432.1);

    // A broker whose certificate the configured authority did not sign is never talked to.
    MqttOptions wrong = o;
    wrong.station = "other";
    wrong.caFile = dir.filePath("stranger.pem");
    MqttPublisher refused(wrong);
    ChangeLog changes(&refused);
    QVERIFY(refused.start(&error));
    QVERIFY(waitFor([&] { return changes.size() == 1; }, 5000));
    QVERIFY(!refused.connected());
    QVERIFY(sub.on("txwatch/other/online").empty());
}

void ExportMqttTest::lastWillWhenTheStationIsKilled() {
    Broker broker;
    QVERIFY(broker.start());
    Subscriber sub(broker.port());
    QVERIFY(sub.waitConnected(5000));
    QProcess stub;
    stub.start(
        qEnvironmentVariable("TXWATCH_TEST_DIR", QCoreApplication::applicationDirPath()) + "/export_stub",
        {"--no-http", "--station", "doomed", "--mqtt", QStringLiteral("mqtt://127.0.0.1:%1").arg(broker.port())});
    QVERIFY(stub.waitForStarted(5000));
    const QString online = "txwatch/doomed/online";
    QVERIFY(waitFor([&] { return !sub.on(online).empty() && sub.on(online).back().payload == "online"; }, 8000));
    QVERIFY(waitFor([&] { return !sub.on("txwatch/doomed/status").empty(); }, 5000));
    stub.kill();
    QVERIFY(stub.waitForFinished(5000));
    QVERIFY(waitFor([&] { return sub.on(online).back().payload == "offline"; }, 8000));
    QVERIFY(sub.on(online).back().retained || sub.on(online).size() >= 2);
    // A newcomer sees the retained "offline".
    Subscriber later(broker.port(), online);
    QVERIFY(later.waitConnected(5000));
    QVERIFY(waitFor([&] { return !later.on(online).empty(); }, 5000));
    QCOMPARE(later.on(online).back().payload, QByteArray("offline"));
}

QTEST_GUILESS_MAIN(ExportMqttTest)
#include "export_mqtt_test.moc"
