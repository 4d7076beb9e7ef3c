/*
 * Turns the text of the [Export] settings into checked values, and handles the secrets that go
 * with them. readExportSettings() collects the stored keys and passes them to
 * parseExportSettings(), which returns a complete result or throws a StationError naming the key
 * at fault. The listen address and the broker address share one splitter and one port check, but
 * only the broker may have a host name or leave out its port. setExportLogin() stores the user and
 * hash pair that the parser later insists on. readSecretFile() reports failure by its return value
 * and a message instead of throwing.
 */
#include "station/export/export_settings.h"

#include "station/core/settings_store.h"
#include "station/core/station_error.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace txw {
namespace {

// Never returns, so the callers below go on to use a value straight after its check.
[[noreturn]] void refuse(const QString& key, const QString& why) {
    throw StationError(kErrExportSetting, QStringLiteral("[Export] %1: %2").arg(key, why).toStdString(), "export");
}

// A port text: decimal digits only, 1..65535. Otherwise nullopt and, in `why`, what is wrong.
std::optional<std::uint16_t> portOf(const QString& text, QString* why) {
    if (text.isEmpty()) {
        *why = QStringLiteral("needs a port from 1 to 65535");
        return std::nullopt;
    }
    // Checked by hand because toLongLong() would also accept a sign or surrounding spaces, such as
    // "+80".
    for (QChar c : text)
        if (c < u'0' || c > u'9') {
            *why = QStringLiteral("port \"%1\" is not a number from 1 to 65535").arg(text);
            return std::nullopt;
        }
    bool ok = false;
    // More than nine characters are not converted at all: ok stays false and the text is reported
    // as out of range. Leading zeros within that length are fine, so "0080" gives 80.
    const qlonglong value = text.size() > 9 ? 0 : text.toLongLong(&ok);
    if (!ok || value < 1 || value > 65535) {
        *why = QStringLiteral("port \"%1\" is out of range 1..65535").arg(text);
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

// Splits "host:port" or "[v6]:port"; a missing port gives an empty text.
bool splitHostPort(const QString& text, QString& host, QString& port) {
    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']');
        if (close < 0) return false;
        // For "[::1]:9090" the bracket closes at index 4, so the host is the three characters
        // "::1", the rest is ":9090" and the port text is "9090".
        host = text.mid(1, close - 1);
        const QString rest = text.mid(close + 1);
        // Without a port the host is not tested here; both callers check it afterwards.
        if (rest.isEmpty()) {
            port.clear();
            return true;
        }
        if (!rest.startsWith(u':')) return false;
        port = rest.mid(1);
        return QHostAddress(host).protocol() == QAbstractSocket::IPv6Protocol;
    }
    // The last colon separates the port. In "::1:80" the part before it still contains colons, so
    // the text is refused instead of being split at a guess.
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon < 0) {
        host = text;
        port.clear();
        return true;
    }
    host = text.left(colon);
    port = text.mid(colon + 1);
    return !host.contains(u':');  // a bare IPv6 address needs its brackets
}

// An IPv4 address in four dotted parts or an IPv6 address, nothing around it.
bool isIpLiteral(const QString& host) {
    // Keeps out what QHostAddress might accept around an address, such as the scope in
    // "fe80::1%eth0".
    for (QChar c : host)
        if (!(c.isDigit() || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F') || c == u'.' || c == u':'))
            return false;
    const QHostAddress address(host);
    if (address.isNull()) return false;
    // QHostAddress also reads short IPv4 forms such as "127.1", so three dots are required.
    return address.protocol() == QAbstractSocket::IPv6Protocol ? host.contains(u':') : host.count(u'.') == 3;
}

// Applies the DNS length limits: 253 characters in all and 63 for each label. A trailing dot or
// two dots in a row give an empty label and are refused.
bool isHostName(const QString& host) {
    if (host.isEmpty() || host.size() > 253) return false;
    for (const QString& label : host.split(u'.')) {
        if (label.isEmpty() || label.size() > 63 || label.startsWith(u'-') || label.endsWith(u'-')) return false;
        for (QChar c : label)
            if (!(c.isDigit() || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'-')) return false;
    }
    return true;
}

}  // namespace

// Empty text means no endpoint is wanted and gives nullopt; bad text throws, so a typing error
// cannot quietly switch the endpoint off.
std::optional<ListenAddress> parseListen(const QString& raw) {
    const QString text = raw.trimmed();
    if (text.isEmpty()) return std::nullopt;
    if (text.compare(u"default", Qt::CaseInsensitive) == 0)
        return ListenAddress{kExportDefaultHost, kExportDefaultPort};
    QString host, portText;
    if (!splitHostPort(text, host, portText)) refuse("Listen", QStringLiteral("\"%1\" is not host:port").arg(text));
    QString why;
    const auto port = portOf(portText, &why);
    if (!port) refuse("Listen", QStringLiteral("\"%1\" %2").arg(text, why));
    // Replaced before the literal test, which would refuse the name.
    if (host.compare(u"localhost", Qt::CaseInsensitive) == 0) host = kExportDefaultHost;
    if (!isIpLiteral(host)) refuse("Listen", QStringLiteral("\"%1\" is not an IP address or localhost").arg(host));
    // Stored in Qt's own spelling, so "0:0:0:0:0:0:0:1" becomes "::1".
    return ListenAddress{QHostAddress(host).toString(), *port};
}

std::optional<MqttAddress> parseMqttUrl(const QString& raw) {
    const QString text = raw.trimmed();
    if (text.isEmpty()) return std::nullopt;
    MqttAddress out;
    QString rest;
    // The scheme sets the usual port, 1883 plain or 8883 with TLS, which stands unless the address
    // names another.
    if (text.startsWith(u"mqtt://", Qt::CaseInsensitive)) {
        rest = text.mid(7);
        out.port = 1883;
    } else if (text.startsWith(u"mqtts://", Qt::CaseInsensitive)) {
        rest = text.mid(8);
        out.tls = true;
        out.port = 8883;
    } else {
        refuse("MqttUrl", QStringLiteral("\"%1\" must start with mqtt:// or mqtts://").arg(text));
    }
    // Only one closing slash is forgiven; a second one is caught as a path below.
    if (rest.endsWith(u'/')) rest.chop(1);
    // Text before '@' may hold a password, so this message leaves the address out, and the test
    // comes before the ones below that quote it.
    if (rest.contains(u'@')) refuse("MqttUrl", QStringLiteral("put the user in MqttUser, not in the address"));
    if (rest.contains(u'/') || rest.contains(u'?') || rest.contains(u'#'))
        refuse("MqttUrl", QStringLiteral("\"%1\" must be scheme://host:port and nothing more").arg(text));
    QString host, portText;
    if (!splitHostPort(rest, host, portText))
        refuse("MqttUrl", QStringLiteral("\"%1\" is not scheme://host:port").arg(text));
    if (!portText.isEmpty() || rest.endsWith(u':')) {
        QString why;
        const auto port = portOf(portText, &why);
        if (!port) refuse("MqttUrl", QStringLiteral("\"%1\" %2").arg(text, why));
        out.port = *port;
    }
    if (!isIpLiteral(host) && !isHostName(host))
        refuse("MqttUrl", QStringLiteral("\"%1\" is not a host name or IP address").arg(host));
    out.host = host;
    return out;
}

// Absent and blank keys are treated alike, since a lookup that finds nothing gives empty text.
// Nothing is returned until each check has passed.
ExportSettings parseExportSettings(const QHash<QString, QString>& stored, const QString& hostName) {
    const auto text = [&](const char* key) { return stored.value(QString::fromLatin1(key)).trimmed(); };
    ExportSettings s;
    s.listen = parseListen(text("Listen"));
    s.httpUser = text("HttpUser");
    s.httpPasswordHash = text("HttpPasswordHash");
    // The two sides differ when exactly one of the pair is set, and the error names the one that
    // is missing.
    if (s.httpUser.isEmpty() != s.httpPasswordHash.isEmpty())
        refuse(s.httpUser.isEmpty() ? "HttpUser" : "HttpPasswordHash",
               QStringLiteral("HttpUser and HttpPasswordHash go together"));
    // Looks only at the prefix, which is enough to catch a plain password entered in place of its
    // hash.
    if (!s.httpPasswordHash.isEmpty() && !s.httpPasswordHash.startsWith(u"$argon2"))
        refuse("HttpPasswordHash", QStringLiteral("is not a password hash ($argon2...)"));
    // Basic authentication ends the user name at the first colon, so a name containing one could
    // never match.
    if (s.httpUser.contains(u':')) refuse("HttpUser", QStringLiteral("must not contain ':'"));
    s.tlsCertFile = text("TlsCertificate");
    s.tlsKeyFile = text("TlsKey");
    if (s.tlsCertFile.isEmpty() != s.tlsKeyFile.isEmpty())
        refuse(s.tlsCertFile.isEmpty() ? "TlsCertificate" : "TlsKey",
               QStringLiteral("TlsCertificate and TlsKey go together"));
    s.mqtt = parseMqttUrl(text("MqttUrl"));
    s.mqttUser = text("MqttUser");
    s.mqttCaFile = text("MqttCaFile");
    s.mqttPasswordFile = text("MqttPasswordFile");
    // One way only: a user without a password file is accepted.
    if (!s.mqttPasswordFile.isEmpty() && s.mqttUser.isEmpty())
        refuse("MqttPasswordFile", QStringLiteral("a password needs MqttUser"));
    s.stationName = text("StationName");
    if (s.stationName.isEmpty()) s.stationName = hostName;
    const QString seconds = text("PublishSeconds");
    if (!seconds.isEmpty()) {
        bool ok = false;
        const int value = seconds.toInt(&ok);
        // Blank text keeps the default interval; "0", "3601" and "1.5" are all refused and not
        // rounded or clamped.
        if (!ok || value < 1 || value > 3600)
            refuse("PublishSeconds", QStringLiteral("\"%1\" is not a whole number from 1 to 3600").arg(seconds));
        s.publishSeconds = value;
    }
    return s;
}

ExportSettings readExportSettings(const SettingsStore& store) {
    static const char* const keys[] = {"Listen",           "HttpUser",    "HttpPasswordHash", "TlsCertificate",
                                       "TlsKey",           "MqttUrl",     "MqttUser",         "MqttCaFile",
                                       "MqttPasswordFile", "StationName", "PublishSeconds"};
    // A marker no one types stands for an absent key.
    const QString absent = QStringLiteral("\x01absent");
    QHash<QString, QString> stored;
    // A key missing from this list is never read, so a new setting has to be added here as well as
    // in the parser.
    for (const char* key : keys) {
        const QString value = store.read(kExportSection, QString::fromLatin1(key), absent);
        if (value != absent) stored.insert(QString::fromLatin1(key), value);
    }
    return parseExportSettings(stored, QHostInfo::localHostName());
}

// On failure the error names the setting and the path, never any of the content.
bool readSecretFile(const QString& key, const QString& path, QByteArray* secret, QString* error) {
    const auto fail = [&](const QString& why) {
        *error = QStringLiteral("[Export] %1: %2 %3").arg(key, path, why);
        return false;
    };
    // O_NOFOLLOW refuses a symbolic link as the last part of the path, and O_NONBLOCK keeps the
    // open from hanging on a FIFO. The checks then use fstat() on this descriptor, so they concern
    // the very file that is read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return fail(QStringLiteral("cannot be opened (error %1: %2)")
                        .arg(errno)
                        .arg(QString::fromLocal8Bit(std::strerror(errno))));
    struct stat st {};
    const bool statted = ::fstat(fd, &st) == 0;
    QByteArray data;
    // No bit for group or others may be set: 0600 & 077 is 0 and passes, while 0640 & 077 is 040
    // and is refused. Nothing is read unless all four conditions hold.
    if (statted && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0) {
        // One byte more than the limit, so a file of exactly 1024 bytes is accepted and a longer
        // one shows itself by filling all 1025.
        data.resize(1025);
        const ssize_t n = ::read(fd, data.data(), static_cast<size_t>(data.size()));
        data.resize(n > 0 ? n : 0);
    }
    ::close(fd);
    // Tested again after the close to pick the message. The order matters, because the owner and
    // mode mean nothing when fstat() failed.
    if (!statted || !S_ISREG(st.st_mode)) return fail(QStringLiteral("is not a regular file"));
    if (st.st_uid != ::geteuid()) return fail(QStringLiteral("belongs to another user"));
    if ((st.st_mode & 077) != 0) return fail(QStringLiteral("may be read by others: make it owner-only (chmod 600)"));
    if (data.size() > 1024) {
        sodium_memzero(data.data(), static_cast<size_t>(data.size()));
        return fail(QStringLiteral("is longer than 1 KiB"));
    }
    // Only the first line counts, so the newline an editor adds is not part of the secret;
    // "pw\r\n" gives "pw".
    const qsizetype eol = data.indexOf('\n');
    *secret = eol < 0 ? data : data.left(eol);
    if (secret->endsWith('\r')) secret->chop(1);
    sodium_memzero(data.data(), static_cast<size_t>(data.size()));
    return true;
}

// Throws before anything is stored when the name, the password or the hashing fails, so the old
// login then stays as it was.
void setExportLogin(SettingsStore& store, std::string_view user, std::string_view password) {
    if (user.empty() || user.find(':') != std::string_view::npos)
        refuse("HttpUser", QStringLiteral("must be a name without ':'"));
    if (password.empty()) refuse("HttpPasswordHash", QStringLiteral("an empty password is refused"));
    // Holds a terminated ASCII string with the salt and cost settings inside, so verifying needs
    // nothing else to be stored.
    char hash[crypto_pwhash_STRBYTES];
    if (sodium_init() < 0 ||
        crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw StationError(7, "Out of memory while hashing the password", "export");
    store.write(kExportSection, QStringLiteral("HttpUser"),
                QString::fromUtf8(user.data(), static_cast<qsizetype>(user.size())));
    store.write(kExportSection, QStringLiteral("HttpPasswordHash"), QString::fromLatin1(hash));
    // Restricts the whole settings file, which now holds the hash, to its owner. This comes after
    // the writes, once the file is there.
    if (::chmod(QFile::encodeName(store.path()).constData(), 0600) != 0)
        throw StationError(kErrFileAccess, "Path/File access error: cannot restrict " + store.path().toStdString(),
                           "export");
}

// Makes a name fit one MQTT topic level: '/' would split it, and '+' and '#' are wildcards that
// may not appear in a published topic. "Ost/2 #1" becomes "Ost_2__1". Different names can end up
// the same.
QString topicLevel(const QString& name) {
    QString out;
    out.reserve(name.size());
    for (QChar c : name) {
        const bool bad =
            c == u'+' || c == u'#' || c == u'/' || c.isSpace() || c.category() == QChar::Other_Control || c.isNull();
        out.append(bad ? QChar(u'_') : c);
    }
    // An empty level would leave a gap in the topic, so a fixed word takes its place.
    if (out.isEmpty()) out = QStringLiteral("station");
    return out.left(64);
}

// Puts the brackets back around an IPv6 address, so "::1" and 9090 give "[::1]:9090", a form
// parseListen() accepts.
QString displayAddress(const QString& host, std::uint16_t port) {
    return (host.contains(u':') ? QStringLiteral("[%1]").arg(host) : host) + u':' + QString::number(port);
}

}  // namespace txw
