// The exporters' pure rules: the [Export] settings, the metrics text, the status document and
// the topic level made of a station name.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QTimeZone>
#include <QFile>
#include <QJsonDocument>

#include <sys/stat.h>
#include <unistd.h>

#include "station/core/station_error.h"
#include "station/export/export_auth.h"
#include "station/export/export_feed.h"
#include "station/export/export_listener.h"
#include "station/export/export_settings.h"
#include "station/export/export_snapshot.h"

using namespace txw;

namespace {

// The error's text, or "" when the call did not throw.
template <typename F>
std::string errorOf(F f) {
    try {
        f();
    } catch (const StationError& e) {
        EXPECT_EQ(e.number(), kErrExportSetting);
        return e.what();
    }
    return {};
}

TEST(ExportSettings, ListenRefusalSaysWhatIsWrong) {
    const struct {
        const char* text;
        const char* says;
    } cases[] = {
        {"127.0.0.1:99999", "port \"99999\" is out of range 1..65535"},
        {"127.0.0.1:0", "port \"0\" is out of range 1..65535"},
        {"[::1]:123456789012", "is out of range"},
        {"127.0.0.1:80x", "port \"80x\" is not a number"},
        {"9731", "needs a port"},
    };
    for (const auto& c : cases) {
        const std::string e = errorOf([&] { parseListen(QString::fromUtf8(c.text)); });
        EXPECT_NE(e.find(c.says), std::string::npos) << c.text << ": " << e;
    }
    const std::string mqtt = errorOf([] { parseMqttUrl("mqtt://127.0.0.1:99999"); });
    EXPECT_NE(mqtt.find("out of range"), std::string::npos) << mqtt;
}

TEST(ExportLogin, BasicHeaderSchemeInAnyCase) {
    const QByteArray good = QByteArray("ops:pass:word").toBase64();
    const struct {
        QByteArray header;
        const char* user;  // nullptr: refused
        const char* password;
    } cases[] = {
        {"Basic " + good, "ops", "pass:word"},
        {"basic " + good, "ops", "pass:word"},
        {"BASIC    " + good + "  ", "ops", "pass:word"},
        {"Basic " + QByteArray(":").toBase64(), "", ""},
        {"Basically " + good, nullptr, nullptr},
        {"Bearer " + good, nullptr, nullptr},
        {"Basic", nullptr, nullptr},
        {"Basic !!!!", nullptr, nullptr},
        {"Basic " + QByteArray("no colon").toBase64(), nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        const auto got = parseBasicAuthorization(c.header);
        ASSERT_EQ(got.has_value(), c.user != nullptr) << c.header.constData();
        if (!got) continue;
        EXPECT_EQ(got->user, c.user);
        EXPECT_EQ(got->password, c.password);
    }
}

TEST(ExportLogin, FailuresAreSlowedThenRefusedUntilTheyLeaveTheWindow) {
    LoginRules rules;
    rules.freeFailures = 2;
    rules.firstDelayMs = 100;
    rules.maxDelayMs = 400;
    rules.maxFailures = 5;
    rules.windowMs = 1000;
    AddressThrottle t(rules);
    const struct {
        qint64 at;
        qint64 delay;
    } failures[] = {{0, 0}, {1, 0}, {2, 100}, {3, 200}, {4, 400}};
    for (const auto& f : failures) {
        EXPECT_EQ(t.refusedFor("10.0.0.1", f.at), 0) << f.at;
        EXPECT_EQ(t.failed("10.0.0.1", f.at), f.delay) << f.at;
    }
    EXPECT_EQ(t.refusedFor("10.0.0.1", 5), 995);  // until the first failure is a window old
    EXPECT_EQ(t.refusedFor("10.0.0.2", 5), 0);    // another address is not touched
    EXPECT_EQ(t.refusedFor("10.0.0.1", 1000), 0);
    EXPECT_EQ(t.failed("10.0.0.1", 1000), 400);  // still five in the window: the longest wait
    t.succeeded("10.0.0.1");
    EXPECT_EQ(t.failed("10.0.0.1", 1001), 0);
    EXPECT_EQ(t.refusedFor("10.0.0.1", 1001), 0);
}

TEST(ExportLogin, MemoryStaysBoundedWhateverTheAttack) {
    LoginRules rules;
    rules.maxAddresses = 16;
    rules.maxFailures = 4;
    AddressThrottle t(rules);
    for (int i = 0; i < 10000; ++i) t.failed(QStringLiteral("10.%1.%2.1").arg(i / 256).arg(i % 256), i);
    EXPECT_LE(t.addresses(), 16);
    // The newest guessers are the ones still counted; one address keeps at most its refusal's worth.
    for (int i = 0; i < 1000; ++i) t.failed("10.99.99.99", 20000 + i);
    EXPECT_GT(t.refusedFor("10.99.99.99", 21000), 0);
    EXPECT_LE(t.addresses(), 16);

    rules.maxRemembered = 2;
    rules.rememberMs = 1000;
    CredentialMemory m(rules);
    const QByteArray a = m.digestOf("Basic b3BzOnB3"), b = m.digestOf("Basic b3BzOnB4"), c = m.digestOf("basic x");
    EXPECT_EQ(a, m.digestOf("Basic b3BzOnB3"));
    EXPECT_NE(a, b);
    EXPECT_FALSE(a.contains("b3BzOnB3"));
    EXPECT_NE(a, CredentialMemory(rules).digestOf("Basic b3BzOnB3"));  // keyed by a secret of its own
    EXPECT_FALSE(m.knows(a, 0));
    m.remember(a, 0);
    EXPECT_TRUE(m.knows(a, 900));  // each use keeps it for longer
    EXPECT_TRUE(m.knows(a, 1800));
    EXPECT_FALSE(m.knows(a, 2800));  // forgotten once unused for long enough
    m.remember(a, 3000);
    m.remember(b, 3100);
    m.remember(c, 3200);  // the one that expires soonest makes room
    EXPECT_EQ(m.size(), 2);
    EXPECT_FALSE(m.knows(a, 3300));
    EXPECT_TRUE(m.knows(b, 3300) && m.knows(c, 3300));
}

TEST(ExportLogin, ChecksOfAddressesThatFailedLessGoFirst) {
    const WaitingCheck running{0, 1, true}, guesser{5, 2, false}, guesser2{5, 4, false}, fresh{0, 3, false},
        once{1, 5, false};
    const struct {
        const char* name;
        std::vector<WaitingCheck> checks;
        int newcomerFailures;
        int next;
        int drop;
    } cases[] = {
        {"none waiting", {running}, 0, -1, -1},
        {"the fresh address before the guesser that came first", {running, guesser, fresh}, 0, 2, 1},
        {"fewest failures first", {guesser, once, guesser2}, 0, 1, 2},
        {"equal: first come", {guesser2, guesser}, 0, 1, 0},
        {"a guesser does not push out one that failed as often", {guesser, guesser2}, 5, 0, -1},
        {"nor one that failed less", {once, fresh}, 3, 1, -1},
        {"the running one is never dropped", {{9, 1, true}, once}, 0, 1, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nextCheck(c.checks), c.next) << c.name;
        EXPECT_EQ(checkToDrop(c.checks, c.newcomerFailures), c.drop) << c.name;
    }
}

TEST(ExportAdmission, PeerBoundThenTotalBoundIdleOnesGivenUpFirst) {
    ConnectionLimits limits;
    limits.maxConnections = 4;
    limits.maxPerPeer = 2;
    const OpenPlace a1{"10.0.0.1", true, 5}, a2{"10.0.0.1", true, 3}, a1busy{"10.0.0.1", false, 1};
    const OpenPlace b1{"10.0.0.2", true, 9}, b2{"10.0.0.2", false, 0}, c1{"10.0.0.3", true, 7};
    const struct {
        const char* name;
        std::vector<OpenPlace> open;
        const char* peer;
        int verdict;
    } cases[] = {
        {"room", {a1, b1}, "10.0.0.3", kAdmit},
        {"peer full: its oldest idle one", {a1, a2, b1}, "10.0.0.1", 1},
        {"peer full of requests under way", {a1busy, {"10.0.0.1", false, 4}, b1}, "10.0.0.1", kRefuse},
        {"peer full, one idle", {a1busy, a1, b1}, "10.0.0.1", 1},
        {"all full: the oldest idle of anyone", {a1, b2, c1, b1}, "10.0.0.4", 0},
        {"all full: the busy are kept", {a1busy, b2, c1, {"10.0.0.3", true, 2}}, "10.0.0.4", 3},
        {"all full, none idle", {a1busy, b2, {"10.0.0.3", false, 2}, {"10.0.0.4", false, 2}}, "10.0.0.5", kRefuse},
        {"a new peer is never refused for another's bound", {a1, a2}, "10.0.0.2", kAdmit},
    };
    for (const auto& c : cases) EXPECT_EQ(admission(c.open, c.peer, limits), c.verdict) << c.name;
}

struct ListenCase {
    const char* text;
    const char* host;  // nullptr: no endpoint; "!": refused
    int port;
};

TEST(ExportSettings, ListenAddresses) {
    const ListenCase cases[] = {
        {"", nullptr, 0},
        {"   ", nullptr, 0},
        {"default", "127.0.0.1", 9731},
        {"Default", "127.0.0.1", 9731},
        {"127.0.0.1:9100", "127.0.0.1", 9100},
        {"localhost:8080", "127.0.0.1", 8080},
        {"0.0.0.0:9731", "0.0.0.0", 9731},
        {"10.1.2.3:1", "10.1.2.3", 1},
        {"[::1]:9731", "::1", 9731},
        {"[::]:65535", "::", 65535},
        {"127.0.0.1", "!", 0},  // the port is required
        {"127.0.0.1:", "!", 0},
        {"127.0.0.1:0", "!", 0},
        {"127.0.0.1:65536", "!", 0},
        {"127.0.0.1:+80", "!", 0},
        {"127.0.0.1:80x", "!", 0},
        {"::1:9731", "!", 0},  // IPv6 needs brackets
        {"[::1]9731", "!", 0},
        {"[127.0.0.1]:80", "!", 0},
        {"station.example:9731", "!", 0},  // listening needs an address, not a name
        {"on", "!", 0},
        {"256.1.1.1:80", "!", 0},
        {"8883:80", "!", 0},  // a lone number is no address here
        {" 127.0.0.1:80", "127.0.0.1", 80},
    };
    for (const ListenCase& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.host && std::string(c.host) == "!") {
            const std::string e = errorOf([&] { parseListen(QString::fromUtf8(c.text)); });
            EXPECT_NE(e.find("[Export] Listen"), std::string::npos) << e;
            continue;
        }
        const auto got = parseListen(QString::fromUtf8(c.text));
        if (!c.host) {
            EXPECT_FALSE(got.has_value());
        } else {
            ASSERT_TRUE(got.has_value());
            EXPECT_EQ(got->host.toStdString(), c.host);
            EXPECT_EQ(got->port, c.port);
        }
    }
}

struct UrlCase {
    const char* text;
    bool ok;
    bool tls;
    const char* host;
    int port;
};

TEST(ExportSettings, MqttUrls) {
    const UrlCase cases[] = {
        {"mqtt://127.0.0.1:1883", true, false, "127.0.0.1", 1883},
        {"mqtt://broker.example", true, false, "broker.example", 1883},
        {"mqtts://broker.example", true, true, "broker.example", 8883},
        {"MQTTS://broker-2.example:8884/", true, true, "broker-2.example", 8884},
        {"mqtt://[::1]:1884", true, false, "::1", 1884},
        {"mqtt://localhost", true, false, "localhost", 1883},
        {"http://broker.example", false, false, "", 0},
        {"broker.example:1883", false, false, "", 0},
        {"mqtt://", false, false, "", 0},
        {"mqtt://user:secret@broker.example", false, false, "", 0},
        {"mqtt://broker.example:0", false, false, "", 0},
        {"mqtt://broker.example:", false, false, "", 0},
        {"mqtt://broker.example/topic", false, false, "", 0},
        {"mqtt://broker.example?x=1", false, false, "", 0},
        {"mqtt://bro ker", false, false, "", 0},
        {"mqtt://-broker", false, false, "", 0},
        {"mqtt://a..b", false, false, "", 0},
        {"mqtt://host;rm -rf", false, false, "", 0},
        {"mqtt://   8883/", false, false, "", 0},
    };
    for (const UrlCase& c : cases) {
        SCOPED_TRACE(c.text);
        if (!c.ok) {
            const std::string e = errorOf([&] { parseMqttUrl(QString::fromUtf8(c.text)); });
            EXPECT_NE(e.find("[Export] MqttUrl"), std::string::npos) << e;
            continue;
        }
        const auto got = parseMqttUrl(QString::fromUtf8(c.text));
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->tls, c.tls);
        EXPECT_EQ(got->host.toStdString(), c.host);
        EXPECT_EQ(got->port, c.port);
    }
    EXPECT_FALSE(parseMqttUrl("").has_value());
}

TEST(ExportSettings, GroupDefaultsAndErrorsNameTheKey) {
    const ExportSettings none = parseExportSettings({}, "site-a");
    EXPECT_FALSE(none.listen.has_value());
    EXPECT_FALSE(none.mqtt.has_value());
    EXPECT_EQ(none.stationName, "site-a");
    EXPECT_EQ(none.publishSeconds, 1);

    const ExportSettings full = parseExportSettings({{"Listen", "default"},
                                                     {"MqttUrl", "mqtts://broker.example"},
                                                     {"MqttUser", "tx"},
                                                     {"StationName", "  Hilltop  "},
                                                     {"PublishSeconds", "5"},
                                                     {"HttpUser", "ops"},
                                                     {"HttpPasswordHash", "$argon2id$v=19$m=8,t=1,p=1$x$y"},
                                                     {"TlsCertificate", "/etc/tx/cert.pem"},
                                                     {"TlsKey", "/etc/tx/key.pem"}},
                                                    "site-a");
    ASSERT_TRUE(full.listen && full.mqtt);
    EXPECT_EQ(*full.listen, (ListenAddress{"127.0.0.1", 9731}));
    EXPECT_EQ(full.stationName, "Hilltop");
    EXPECT_EQ(full.publishSeconds, 5);
    EXPECT_EQ(full.mqttUser, "tx");
    EXPECT_EQ(full.httpUser, "ops");

    const struct {
        QHash<QString, QString> stored;
        const char* key;
    } bad[] = {
        {{{"PublishSeconds", "0"}}, "PublishSeconds"},
        {{{"PublishSeconds", "1.5"}}, "PublishSeconds"},
        {{{"PublishSeconds", "3601"}}, "PublishSeconds"},
        {{{"HttpUser", "ops"}}, "HttpPasswordHash"},
        {{{"HttpPasswordHash", "$argon2id$v=19$m=8,t=1,p=1$x$y"}}, "HttpUser"},
        {{{"HttpUser", "ops"}, {"HttpPasswordHash", "plain-password"}}, "HttpPasswordHash"},
        {{{"HttpUser", "o:ps"}, {"HttpPasswordHash", "$argon2id$v=19$m=8,t=1,p=1$x$y"}}, "HttpUser"},
        {{{"TlsCertificate", "/c.pem"}}, "TlsKey"},
        {{{"TlsKey", "/k.pem"}}, "TlsCertificate"},
        {{{"Listen", "9731"}}, "Listen"},
        {{{"MqttUrl", "tcp://x"}}, "MqttUrl"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.key);
        const std::string e = errorOf([&] { parseExportSettings(b.stored, "h"); });
        EXPECT_NE(e.find(std::string("[Export] ") + b.key + ":"), std::string::npos) << e;
    }
}

TEST(ExportSettings, StationNameAsOneTopicLevel) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Hilltop", "Hilltop"},       {"site/a", "site_a"}, {"a+b#c", "a_b_c"},       {"two words", "two_words"},
        {"tab\there\n", "tab_here_"}, {"", "station"},      {"Žilina-1", "Žilina-1"},
    };
    for (const auto& c : cases) EXPECT_EQ(topicLevel(QString::fromUtf8(c.in)).toStdString(), c.out) << c.in;
    EXPECT_EQ(topicLevel(QString(200, u'x')).size(), 64);
}

ExportSnapshot sample() {
    ExportSnapshot s;
    s.station = "Hilltop";
    s.raw = {true, 42, 9870, 5123, 31, -55, 489, 122, 87, 310, 305};
    s.onAir = true;
    s.locked = true;
    s.telemetryUp = true;
    s.transmitterId = 42;
    s.alarms = {{"temperature", "warning", true, true, false, QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC)},
                {"reflected", "critical", true, false, false, {}},
                {"unlock", "critical", false, false, false, {}}};
    s.framesDecoded = 1234;
    s.linesDropped = 7;
    s.lastFrame = QDateTime::fromMSecsSinceEpoch(1'800'000'123'456, Qt::UTC);
    s.time = s.lastFrame;
    return s;
}

const BuildInfo kBuild{"2.0.3", "6.4.2"};

TEST(ExportMetrics, ReadingsInBaseUnitsWithTheStationLabels) {
    const std::string text = renderMetrics(sample(), kBuild).toStdString();
    const char* lines[] = {
        "txwatch_frequency_hertz{station=\"Hilltop\",transmitter=\"00042\"} 98700000\n",
        "txwatch_forward_power_watts{station=\"Hilltop\",transmitter=\"00042\"} 512.3\n",
        "txwatch_reflected_power_watts{station=\"Hilltop\",transmitter=\"00042\"} 3.1\n",
        "txwatch_temperature_celsius{station=\"Hilltop\",transmitter=\"00042\"} -5.5\n",
        "txwatch_supply_volts{station=\"Hilltop\",transmitter=\"00042\"} 48.9\n",
        "txwatch_current_amperes{station=\"Hilltop\",transmitter=\"00042\"} 12.2\n",
        "txwatch_modulation_percent{station=\"Hilltop\",transmitter=\"00042\"} 87\n",
        "txwatch_audio_level{station=\"Hilltop\",transmitter=\"00042\",channel=\"left\"} 310\n",
        "txwatch_audio_level{station=\"Hilltop\",transmitter=\"00042\",channel=\"right\"} 305\n",
        "txwatch_on_air{station=\"Hilltop\",transmitter=\"00042\"} 1\n",
        "txwatch_frequency_locked{station=\"Hilltop\",transmitter=\"00042\"} 1\n",
        "txwatch_telemetry_up{station=\"Hilltop\",transmitter=\"00042\"} 1\n",
        "txwatch_alarm_active{station=\"Hilltop\",transmitter=\"00042\",alarm=\"temperature\"} 1\n",
        "txwatch_alarm_active{station=\"Hilltop\",transmitter=\"00042\",alarm=\"reflected\"} 0\n",
        "# TYPE txwatch_frames_decoded_total counter\n",
        "txwatch_frames_decoded_total{station=\"Hilltop\",transmitter=\"00042\"} 1234\n",
        "txwatch_lines_dropped_total{station=\"Hilltop\",transmitter=\"00042\"} 7\n",
        "txwatch_last_frame_timestamp_seconds{station=\"Hilltop\",transmitter=\"00042\"} 1800000123.456\n",
        "txwatch_build_info{station=\"Hilltop\",transmitter=\"00042\",version=\"2.0.3\",qt=\"6.4.2\"} 1\n",
    };
    for (const char* line : lines) EXPECT_NE(text.find(line), std::string::npos) << line << "\nin:\n" << text;
    // A disabled alarm is not a qualified one.
    EXPECT_EQ(text.find("alarm=\"unlock\""), std::string::npos);
}

TEST(ExportMetrics, BlankedReadingsAreAbsentNotZero) {
    ExportSnapshot s = sample();
    s.raw.valid = false;
    s.telemetryUp = false;
    const std::string text = renderMetrics(s, kBuild).toStdString();
    for (const char* name :
         {"txwatch_frequency_hertz", "txwatch_forward_power_watts", "txwatch_reflected_power_watts",
          "txwatch_temperature_celsius", "txwatch_supply_volts", "txwatch_current_amperes",
          "txwatch_modulation_percent", "txwatch_audio_level", "txwatch_on_air", "txwatch_frequency_locked"})
        EXPECT_EQ(text.find(name), std::string::npos) << name;
    EXPECT_NE(text.find("txwatch_telemetry_up{station=\"Hilltop\",transmitter=\"00042\"} 0\n"), std::string::npos);
    EXPECT_NE(text.find("txwatch_frames_decoded_total{"), std::string::npos);

    // Before the first frame: no transmitter yet and no time of a last frame.
    const std::string empty = renderMetrics(ExportSnapshot{}, kBuild).toStdString();
    EXPECT_NE(empty.find("txwatch_telemetry_up{station=\"\",transmitter=\"\"} 0\n"), std::string::npos);
    EXPECT_EQ(empty.find("txwatch_last_frame_timestamp_seconds"), std::string::npos);
}

TEST(ExportMetrics, LabelValuesEscaped) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"plain", "plain"},
        {"a\"b", "a\\\"b"},
        {"back\\slash", "back\\\\slash"},
        {"two\nlines", "two\\nlines"},
        {"\\\"\n", "\\\\\\\"\\n"},
        {"Žilina", "Žilina"},
    };
    for (const auto& c : cases) EXPECT_EQ(escapeLabelValue(QString::fromUtf8(c.in)).toStdString(), c.out) << c.in;
    ExportSnapshot s = sample();
    s.station = "evil\"} 1\ninjected{x=\"";
    const std::string text = renderMetrics(s, kBuild).toStdString();
    EXPECT_EQ(text.find("\ninjected"), std::string::npos);
}

TEST(ExportStatusDocument, HistoryNamesFlagsAlarmsAndTime) {
    const QJsonObject o = statusDocument(sample(), false);
    EXPECT_DOUBLE_EQ(o["frequency_mhz"].toDouble(), 98.70);
    EXPECT_DOUBLE_EQ(o["forward_w"].toDouble(), 512.3);
    EXPECT_DOUBLE_EQ(o["reflected_w"].toDouble(), 3.1);
    EXPECT_DOUBLE_EQ(o["temperature_c"].toDouble(), -5.5);
    EXPECT_DOUBLE_EQ(o["supply_v"].toDouble(), 48.9);
    EXPECT_DOUBLE_EQ(o["current_a"].toDouble(), 12.2);
    EXPECT_EQ(o["modulation"].toInt(), 87);
    EXPECT_EQ(o["audio_left"].toInt(), 310);
    EXPECT_EQ(o["audio_right"].toInt(), 305);
    EXPECT_TRUE(o["on_air"].toBool());
    EXPECT_TRUE(o["locked"].toBool());
    EXPECT_TRUE(o["telemetry_up"].toBool());
    EXPECT_EQ(o["alarms"].toArray(), QJsonArray({"temperature"}));
    EXPECT_EQ(o["time"].toString(), "2027-01-15T08:02:03.456Z");
    EXPECT_EQ(o["transmitter"].toString(), "00042");
    EXPECT_FALSE(o.contains("events"));

    ExportSnapshot blank = sample();
    blank.raw.valid = false;
    const QJsonObject b = statusDocument(blank, true);
    for (const char* key : {"frequency_mhz", "forward_w", "reflected_w", "temperature_c", "supply_v", "current_a",
                            "modulation", "audio_left", "audio_right"})
        EXPECT_TRUE(b[key].isNull()) << key;
    // Unknown, not off: a dashboard must not show the transmitter off when only the line is silent.
    for (const bool flag : {false, true}) {
        blank.onAir = blank.locked = flag;
        const QJsonObject f = statusDocument(blank, false);
        EXPECT_TRUE(f["on_air"].isNull());
        EXPECT_TRUE(f["locked"].isNull());
        EXPECT_FALSE(f["telemetry_up"].toBool());
        EXPECT_EQ(f["telemetry_up"].type(), QJsonValue::Bool);
    }
    ExportSnapshot off = sample();
    off.onAir = false;
    EXPECT_EQ(statusDocument(off, false)["on_air"], QJsonValue(false));
    EXPECT_TRUE(b["events"].isArray());
}

TEST(ExportStatusDocument, PageGetsAlarmSeveritiesSinceAndTheLastFrame) {
    ExportSnapshot s = sample();
    const QDateTime raised = QDateTime::fromMSecsSinceEpoch(1800000000123, Qt::UTC);
    s.alarms = {{"temperature", "warning", true, true, false, raised},
                {"reflected", "critical", true, true, true, raised.addSecs(60)},
                {"unlock", "critical", true, false, false, {}},
                {"off_air", "critical", false, true, false, raised}};
    const QJsonObject page = statusDocument(s, true);
    const QJsonArray active = page["active_alarms"].toArray();
    ASSERT_EQ(active.size(), 2);  // neither the cleared one nor the disabled one
    EXPECT_EQ(active[0].toObject()["name"], "temperature");
    EXPECT_EQ(active[0].toObject()["severity"], "warning");
    EXPECT_EQ(active[0].toObject()["since"], "2027-01-15T08:00:00.123Z");
    EXPECT_EQ(active[1].toObject()["severity"], "critical");
    EXPECT_EQ(active[1].toObject()["acknowledged"], true);
    EXPECT_EQ(page["last_frame"], isoUtc(s.lastFrame));
    EXPECT_EQ(page["alarms"], QJsonArray({"temperature", "reflected"}));  // the names, as before
    // The MQTT status keeps its members; before any frame the last frame is unknown.
    const QJsonObject status = statusDocument(s, false);
    EXPECT_FALSE(status.contains("active_alarms") || status.contains("last_frame"));
    s.lastFrame = {};
    EXPECT_TRUE(statusDocument(s, true)["last_frame"].isNull());
    EXPECT_EQ(QJsonDocument::fromJson(statusJson(s, nullptr)).object(), statusDocument(s, false));
}

// An active forecast: the seconds to its crossing as a gauge with the alarm's name, and the
// forecast itself in the status document; none of either while there is none.
TEST(ExportForecasts, MetricAndStatusWhileActive) {
    ExportSnapshot s = sample();
    EXPECT_EQ(renderMetrics(s, kBuild).indexOf("txwatch_forecast_seconds"), -1);
    EXPECT_EQ(statusDocument(s, false)["forecasts"].toArray(), QJsonArray());

    ForecastState f;
    f.alarm = "temperature";
    f.unit = "°C";
    f.text = "temperature 41.2 °C rising 0.5 °C/min: alarm level 45 °C in about 8 min";
    f.reading = 41.2;
    f.ratePerMin = 0.5;
    f.level = 45;
    f.since = s.time.addSecs(-120);
    f.crossing = s.time.addSecs(456);
    s.forecasts = {f};
    const std::string text = renderMetrics(s, kBuild).toStdString();
    EXPECT_NE(text.find("# TYPE txwatch_forecast_seconds gauge\n"), std::string::npos) << text;
    EXPECT_NE(
        text.find("txwatch_forecast_seconds{station=\"Hilltop\",transmitter=\"00042\",alarm=\"temperature\"} 456\n"),
        std::string::npos)
        << text;
    // A crossing that has come (the alarm's delay is running) counts as zero, never negative.
    s.forecasts[0].crossing = s.time.addSecs(-3);
    EXPECT_NE(renderMetrics(s, kBuild).indexOf("alarm=\"temperature\"} 0\n"), -1);
    s.forecasts[0].crossing = f.crossing;

    const QJsonArray list = statusDocument(s, false)["forecasts"].toArray();
    ASSERT_EQ(list.size(), 1);
    const QJsonObject o = list[0].toObject();
    EXPECT_EQ(o["alarm"].toString(), "temperature");
    EXPECT_EQ(o["seconds"].toInt(), 456);
    EXPECT_DOUBLE_EQ(o["rate_per_min"].toDouble(), 0.5);
    EXPECT_DOUBLE_EQ(o["level"].toDouble(), 45);
    EXPECT_EQ(o["crossing"].toString(), "2027-01-15T08:09:39.456Z");
    EXPECT_EQ(o["text"].toString(), f.text);
}

TEST(ExportStatusDocument, TextWithEventsIsTheDocument) {
    ExportSnapshot s = sample();
    for (int i = 0; i < 3; ++i) {
        JournalEvent e;
        e.time = s.time.addSecs(i);
        e.kind = "alarm.raised";
        e.text = QStringLiteral("quote \" and line\nfeed %1").arg(i);
        s.events.push_back(e);
    }
    const QByteArray events = eventsJson(s);
    QJsonParseError error{};
    const QJsonDocument withEvents = QJsonDocument::fromJson(statusJson(s, &events), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    EXPECT_EQ(withEvents.object(), statusDocument(s, true));
    EXPECT_EQ(QJsonDocument::fromJson(statusJson(s)).object(), statusDocument(s, false));
}

TEST(ExportFeed, KeepsTheLastTwentyEventsAndTheTimeOfTheLastFrame) {
    ExportFeed feed("Hilltop");
    std::vector<SnapshotPtr> seen;
    feed.addSink([&](const SnapshotPtr& s) { seen.push_back(s); });
    const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    for (int i = 1; i <= 25; ++i) {
        JournalEvent ev;
        ev.id = i;
        ev.time = t0.addSecs(i);
        feed.onEvent(ev);
    }
    const auto& events = feed.current()->events;
    ASSERT_EQ(events.size(), kExportEventCount);
    EXPECT_EQ(feed.current()->eventsVersion, 25u);
    EXPECT_EQ(events.front().id, 6);
    EXPECT_EQ(events.back().id, 25);

    TxStatus status;
    status.raw = {true, 7, 9870, 10, 0, 0, 0, 0, 0, 0, 0};
    feed.onStatus(status, UpdateSource::Serial, t0);
    EXPECT_EQ(feed.current()->lastFrame, t0);
    EXPECT_TRUE(feed.current()->telemetryUp);
    // A watchdog tick that still shows readings is not a frame.
    feed.onStatus(status, UpdateSource::Watchdog, t0.addSecs(3));
    EXPECT_EQ(feed.current()->lastFrame, t0);
    EXPECT_EQ(feed.current()->time, t0.addSecs(3));
    feed.onLinkChanged(false, t0.addSecs(4));
    EXPECT_FALSE(feed.current()->telemetryUp);
    // Every change reached the sink, each as a snapshot of its own that later ones leave alone.
    ASSERT_EQ(seen.size(), 28u);
    EXPECT_TRUE(seen[25]->telemetryUp);
}

}  // namespace

namespace {

TEST(ExportSettings, SecretFileOnlyWhenOwnerOnly) {
    char dirTemplate[] = "/tmp/txexport-secret-XXXXXX";
    ASSERT_NE(::mkdtemp(dirTemplate), nullptr);
    const QString dir = QString::fromLatin1(dirTemplate);
    const auto make = [&](const char* name, const QByteArray& content, mode_t mode) {
        const QString path = dir + '/' + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        ::chmod(QFile::encodeName(path).constData(), mode);
        return path;
    };
    const QString good = make("good", "p@ss word\nsecond line", 0600);
    const QString crlf = make("crlf", "p@ss\r\n", 0400);
    const QString shared = make("shared", "p@ss\n", 0640);
    const QString big = make("big", QByteArray(2000, 'x'), 0600);
    const QString link = dir + "/link";
    ASSERT_EQ(::symlink(QFile::encodeName(good).constData(), QFile::encodeName(link).constData()), 0);
    const struct {
        QString path;
        const char* secret;  // nullptr: refused
        const char* why;
    } cases[] = {
        {good, "p@ss word", ""},
        {crlf, "p@ss", ""},
        {shared, nullptr, "owner-only"},
        {big, nullptr, "1 KiB"},
        {link, nullptr, "cannot be opened"},
        {dir, nullptr, "regular file"},
        {dir + "/missing", nullptr, "cannot be opened"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        QByteArray secret;
        QString error;
        const bool ok = readSecretFile("MqttPasswordFile", c.path, &secret, &error);
        EXPECT_EQ(ok, c.secret != nullptr);
        if (ok) {
            EXPECT_EQ(secret.toStdString(), c.secret);
        } else {
            EXPECT_TRUE(error.startsWith("[Export] MqttPasswordFile: " + c.path)) << error.toStdString();
            EXPECT_TRUE(error.contains(c.why)) << error.toStdString();
            EXPECT_FALSE(error.contains("p@ss"));
        }
    }
    for (const char* name : {"good", "crlf", "shared", "big", "link"})
        ::unlink(QFile::encodeName(dir + '/' + name).constData());
    ::rmdir(dirTemplate);
}

}  // namespace
