/*
 * Turns the stored AgentX text into the address form the agent library takes, or raises a
 * StationError that says what is wrong with it. The text is tried as empty, then "default", then a
 * TCP address, and whatever is left must be a socket path. TCP and path results are rebuilt from
 * their checked parts, so different spellings of one address compare equal.
 */
#include "station/snmp/snmp_settings.h"

#include <QHostAddress>

#include "station/core/settings_store.h"
#include "station/core/station_error.h"

namespace txw {
namespace {

[[noreturn]] void fail(const QString& why) {
    throw StationError(kErrSnmpSetting, QStringLiteral("[Snmp] AgentX: %1").arg(why).toStdString(), "snmp");
}

bool isLoopback(const QString& host) {
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

}  // namespace

std::optional<SnmpSettings> parseSnmpAgentX(const QString& stored) {
    const QString text = stored.trimmed();
    // No value means no agent, whereas "default" below gives a value with an empty address: an
    // agent on the standard socket.
    if (text.isEmpty()) return std::nullopt;
    if (text.compare(QStringLiteral("default"), Qt::CaseInsensitive) == 0) return SnmpSettings{};
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) fail(QStringLiteral("holds a control character"));
    const bool tcp6 = text.startsWith(QStringLiteral("tcp6:"), Qt::CaseInsensitive);
    if (tcp6 || text.startsWith(QStringLiteral("tcp:"), Qt::CaseInsensitive)) {
        const QString rest = text.mid(tcp6 ? 5 : 4);
        // The last colon is the one before the port, as an IPv6 host has colons itself:
        // "[::1]:705" splits into "[::1]" and "705". Position 0 would mean an empty host.
        const qsizetype colon = rest.lastIndexOf(u':');
        if (colon <= 0) fail(QStringLiteral("\"%1\" is not tcp:HOST:PORT").arg(text));
        QString host = rest.left(colon);
        if (host.startsWith(u'[') && host.endsWith(u']')) host = host.mid(1, host.size() - 2);
        bool ok = false;
        const uint port = rest.mid(colon + 1).toUInt(&ok);
        if (!ok || port < 1 || port > 65535) fail(QStringLiteral("\"%1\" has no port from 1 to 65535").arg(text));
        if (!isLoopback(host))
            fail(QStringLiteral("\"%1\" is not a loopback address: AgentX has no authentication, so the "
                                "master must be on this machine")
                     .arg(host));
        if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) host = QStringLiteral("localhost");
        if (host.contains(u':')) return SnmpSettings{QStringLiteral("tcp6:[%1]:%2").arg(host, QString::number(port))};
        return SnmpSettings{QStringLiteral("tcp:%1:%2").arg(host, QString::number(port))};
    }
    QString path = text;
    if (path.startsWith(QStringLiteral("unix:"), Qt::CaseInsensitive)) path = path.mid(5);
    if (!path.startsWith(u'/'))
        fail(QStringLiteral("\"%1\" is neither default, tcp:HOST:PORT nor an absolute socket path").arg(text));
    // The agent library reads a text with a colon as transport:address.
    if (path.contains(u':')) fail(QStringLiteral("the socket path \"%1\" holds a colon").arg(path));
    // Counted in encoded bytes, not characters: a Linux socket address has 108 bytes for the path,
    // one of them for the closing null.
    if (path.toLocal8Bit().size() > 107)
        fail(QStringLiteral("the socket path \"%1\" is longer than 107 bytes").arg(path));
    return SnmpSettings{path};
}

std::optional<SnmpSettings> readSnmpSettings(const SettingsStore& store) {
    return parseSnmpAgentX(store.read(kSnmpSection, QStringLiteral("AgentX"), QString()));
}

}  // namespace txw
