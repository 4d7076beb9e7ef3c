// The [Alerts] group read from stored texts: what turns a channel on, what turns it off and
// which key the one message names.
#include "station/alerts/alert_settings.h"

#include <gtest/gtest.h>

#include <QMap>

namespace {

using txw::AlertSettings;
using txw::Severity;

AlertSettings parse(const QMap<QString, QString>& keys) {
    return txw::parseAlertSettings([&](const QString& k) { return keys.value(k); });
}

const QMap<QString, QString> kMail = {
    {"SmtpUrl", "smtp://localhost:2525"}, {"MailFrom", "tx@localhost"}, {"MailTo", "a@localhost, b@localhost"}};

TEST(AlertSettings, EmptyGroupLeavesEveryNetworkChannelOffWithoutMessages) {
    const AlertSettings s = parse({});
    EXPECT_FALSE(s.mail.on);
    EXPECT_FALSE(s.webhook.on);
    EXPECT_FALSE(s.ping.on);
    EXPECT_TRUE(s.desktop.on);
    EXPECT_FALSE(s.reportTime.has_value());
    EXPECT_TRUE(s.problems.isEmpty());
    EXPECT_EQ(s.repeatMinutes, 30);
    EXPECT_EQ(s.digestLimit, 10);
    EXPECT_EQ(s.digestMinutes, 5);
}

TEST(AlertSettings, FullMailChannel) {
    auto keys = kMail;
    keys.insert("SmtpUser", "station");
    keys.insert("RequireTls", "1");
    keys.insert("MailMinSeverity", "Critical");
    keys.insert("EscalateTo", "chief@localhost");
    keys.insert("ReportTime", "07:30");
    const AlertSettings s = parse(keys);
    ASSERT_TRUE(s.mail.on) << s.problems.join("\n").toStdString();
    EXPECT_TRUE(s.mail.requireTls);
    EXPECT_EQ(s.mail.to, (QStringList{"a@localhost", "b@localhost"}));
    EXPECT_EQ(s.mail.escalateTo, QStringList{"chief@localhost"});
    EXPECT_EQ(s.mail.minSeverity, Severity::Critical);
    ASSERT_TRUE(s.reportTime.has_value());
    EXPECT_EQ(*s.reportTime, QTime(7, 30));
    EXPECT_TRUE(s.problems.isEmpty());
}

struct BadCase {
    const char* name;
    QMap<QString, QString> change;
    const char* key;  // the key the one message names
    bool mailOn, webhookOn, pingOn;
};

class AlertSettingsBad : public ::testing::TestWithParam<BadCase> {};

TEST_P(AlertSettingsBad, TurnsOnlyItsChannelOffWithOneMessageNamingTheKey) {
    const BadCase& c = GetParam();
    auto keys = kMail;
    keys.insert("WebhookUrl", "http://127.0.0.1:8080/hook");
    keys.insert("PingUrl", "https://localhost/ping");
    for (auto it = c.change.begin(); it != c.change.end(); ++it) keys.insert(it.key(), it.value());
    const AlertSettings s = parse(keys);
    EXPECT_EQ(s.mail.on, c.mailOn);
    EXPECT_EQ(s.webhook.on, c.webhookOn);
    EXPECT_EQ(s.ping.on, c.pingOn);
    ASSERT_EQ(s.problems.size(), 1) << s.problems.join("\n").toStdString();
    EXPECT_TRUE(s.problems.first().startsWith(QStringLiteral("[Alerts] %1: ").arg(c.key)))
        << s.problems.first().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Table, AlertSettingsBad,
    ::testing::Values(
        BadCase{"NoRecipient", {{"MailTo", ""}}, "MailTo", false, true, true},
        BadCase{"CommasOnly", {{"MailTo", " , ,"}}, "MailTo", false, true, true},
        BadCase{"MalformedRecipient", {{"MailTo", "a@localhost, bob"}}, "MailTo", false, true, true},
        BadCase{"HeaderInjection", {{"MailFrom", "tx@localhost\r\nBcc: x@localhost"}}, "MailFrom", false, true, true},
        BadCase{"NoSender", {{"MailFrom", ""}}, "MailFrom", false, true, true},
        BadCase{"PortOutOfRange", {{"SmtpUrl", "smtp://localhost:70000"}}, "SmtpUrl", false, true, true},
        BadCase{"PortZero", {{"SmtpUrl", "smtp://localhost:0"}}, "SmtpUrl", false, true, true},
        BadCase{"NoScheme", {{"SmtpUrl", "localhost:25"}}, "SmtpUrl", false, true, true},
        BadCase{"WrongScheme", {{"SmtpUrl", "http://localhost"}}, "SmtpUrl", false, true, true},
        BadCase{"PasswordInUrl", {{"SmtpUrl", "smtp://u:secret@localhost"}}, "SmtpUrl", false, true, true},
        BadCase{"BadSeverity", {{"MailMinSeverity", "loud"}}, "MailMinSeverity", false, true, true},
        BadCase{"WebhookNoHost", {{"WebhookUrl", "http:///hook"}}, "WebhookUrl", true, false, true},
        BadCase{"WebhookFileScheme", {{"WebhookUrl", "file:///etc/passwd"}}, "WebhookUrl", true, false, true},
        BadCase{"WebhookSpace", {{"WebhookUrl", "http://localhost/a b"}}, "WebhookUrl", true, false, true},
        BadCase{"WebhookSeverity", {{"WebhookMinSeverity", "5"}}, "WebhookMinSeverity", true, false, true},
        BadCase{"PingMinutesZero", {{"PingMinutes", "0"}}, "PingMinutes", true, true, false},
        BadCase{"PingMinutesText", {{"PingMinutes", "ten"}}, "PingMinutes", true, true, false},
        BadCase{"ReportTime", {{"ReportTime", "24:00"}}, "ReportTime", true, true, true},
        BadCase{"EscalateTo", {{"EscalateTo", "chief"}}, "EscalateTo", true, true, true},
        BadCase{"RepeatMinutes", {{"RepeatMinutes", "-1"}}, "RepeatMinutes", true, true, true},
        BadCase{"DigestLimit", {{"DigestLimit", "0"}}, "DigestLimit", true, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AlertSettings, UrlMessagesSayWhatIsWrongAndWhereItBelongs) {
    const struct {
        const char* key;
        const char* url;
        const char* says;
    } cases[] = {
        {"WebhookUrl", "https://127.0.0.1:99999/hook", "port \"99999\" is out of range 1..65535"},
        {"SmtpUrl", "smtp://localhost:70000", "port \"70000\" is out of range 1..65535"},
        {"PingUrl", "https://u:p@[::1]:1234567/ping", "port \"1234567\" is out of range"},
        {"WebhookUrl", "https://hook:s3cret@127.0.0.1/hook", "WebhookToken"},
        {"SmtpUrl", "smtp://u:secret@localhost", "SmtpUser"},
    };
    for (const auto& c : cases) {
        auto keys = kMail;
        keys.insert(c.key, c.url);
        const AlertSettings s = parse(keys);
        ASSERT_EQ(s.problems.size(), 1) << c.url;
        EXPECT_TRUE(s.problems.first().contains(c.says)) << s.problems.first().toStdString();
        EXPECT_FALSE(s.problems.first().contains("s3cret")) << s.problems.first().toStdString();
    }
    // A port within range is no problem.
    auto keys = kMail;
    keys.insert("WebhookUrl", "https://127.0.0.1:65535/hook");
    EXPECT_TRUE(parse(keys).problems.isEmpty());
}

TEST(AlertSettings, ReportWithoutMailIsOffAndSaysWhy) {
    auto badCa = kMail;
    badCa.insert("CaFile", "/etc/ssl/x\r.pem");
    const QMap<QString, QString> cases[] = {{}, badCa};
    for (auto keys : cases) {
        keys.insert("ReportTime", "06:00");
        const AlertSettings s = parse(keys);
        EXPECT_FALSE(s.mail.on);
        EXPECT_FALSE(s.reportTime.has_value());
        ASSERT_FALSE(s.problems.isEmpty());
        EXPECT_TRUE(s.problems.last().contains("ReportTime")) << s.problems.last().toStdString();
    }
}

TEST(AlertSettings, BadRuleValueKeepsItsDefault) {
    auto keys = kMail;
    keys.insert("DigestMinutes", "lots");
    keys.insert("RepeatMinutes", "0");
    const AlertSettings s = parse(keys);
    EXPECT_EQ(s.digestMinutes, 5);
    EXPECT_EQ(s.repeatMinutes, 0);
    EXPECT_TRUE(s.mail.on);
}

TEST(MailAddress, Table) {
    const struct {
        const char* text;
        bool ok;
    } cases[] = {
        {"a@localhost", true},
        {"first.last+tag@example.org", true},
        {"a@b", true},
        {"", false},
        {"@localhost", false},
        {"a@", false},
        {"a b@localhost", false},
        {"<a@localhost>", false},
        {"a@local host", false},
        {"a@-localhost", false},
        {"a..b@localhost", false},
        {"a@localhost\n", false},
        {"\"a\"@localhost", false},
    };
    for (const auto& c : cases) EXPECT_EQ(txw::isMailAddress(QString::fromUtf8(c.text)), c.ok) << c.text;
}

}  // namespace
