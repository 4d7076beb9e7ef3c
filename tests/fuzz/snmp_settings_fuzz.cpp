// [Snmp] AgentX with any text in it: the parse either refuses with the SNMP settings error naming
// the key, or gives an address the agent library reads one way only (the standard socket, a
// loopback TCP address, or an absolute socket path without colons or control characters) and
// that parses back to itself.
#include "station/core/station_error.h"
#include "station/snmp/snmp_settings.h"
#include "tests/fuzz/fuzz_check.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>

#include <cstdint>

namespace {

void checkAddress(const QString& a) {
    if (a.isEmpty()) return;
    if (a.startsWith(QStringLiteral("tcp:")) || a.startsWith(QStringLiteral("tcp6:"))) {
        const bool six = a.startsWith(QStringLiteral("tcp6:"));
        QString host = a.mid(six ? 5 : 4).section(u':', 0, -2);
        if (six) {
            FUZZ_CHECK(host.startsWith(u'[') && host.endsWith(u']'));
            host = host.mid(1, host.size() - 2);
        }
        FUZZ_CHECK(host == QStringLiteral("localhost") || QHostAddress(host).isLoopback());
        bool ok = false;
        const uint port = a.section(u':', -1).toUInt(&ok);
        FUZZ_CHECK(ok && port >= 1 && port <= 65535);
        return;
    }
    FUZZ_CHECK(a.startsWith(u'/'));
    FUZZ_CHECK(!a.contains(u':'));
    FUZZ_CHECK(a.toLocal8Bit().size() <= 107);
    for (QChar c : a) FUZZ_CHECK(c.unicode() >= 0x20 && c.unicode() != 0x7f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text =
        QString::fromUtf8(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    try {
        const auto s = txw::parseSnmpAgentX(text);
        if (!s) {
            FUZZ_CHECK(text.trimmed().isEmpty());
            return 0;
        }
        checkAddress(s->agentx);
        if (!s->agentx.isEmpty()) {
            const auto again = txw::parseSnmpAgentX(s->agentx);
            FUZZ_CHECK(again && *again == *s);
        }
    } catch (const txw::StationError& e) {
        FUZZ_CHECK(e.number() == txw::kErrSnmpSetting);
        FUZZ_CHECK(std::string(e.what()).rfind("[Snmp] AgentX: ", 0) == 0);
    }
    return 0;
}
