// The [Export] group with any texts in it: the parse either refuses with the export error naming
// one of its keys, or gives an endpoint and a broker address that read back the same when
// written out again, a topic level without wildcards or separators, and label values that stay
// on one line of the metrics.
#include "station/core/station_error.h"
#include "station/export/export_settings.h"
#include "station/export/export_snapshot.h"
#include "tests/fuzz/fuzz_check.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QString>

#include <cstdint>

namespace {

const char* const kKeys[] = {"Listen",   "HttpUser",   "HttpPasswordHash", "TlsCertificate", "TlsKey",        "MqttUrl",
                             "MqttUser", "MqttCaFile", "MqttPasswordFile", "StationName",    "PublishSeconds"};

bool namesAKey(const std::string& message) {
    for (const char* key : kKeys)
        if (message.rfind(std::string("[Export] ") + key + ":", 0) == 0) return true;
    return false;
}

template <typename F>
void refusesByKeyOr(F f) {
    try {
        f();
    } catch (const txw::StationError& e) {
        FUZZ_CHECK(e.number() == txw::kErrExportSetting);
        FUZZ_CHECK(namesAKey(e.what()));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString text = QString::fromUtf8(bytes);

    refusesByKeyOr([&] {
        if (const auto listen = txw::parseListen(text)) {
            FUZZ_CHECK(listen->port >= 1);
            FUZZ_CHECK(!QHostAddress(listen->host).isNull());
            const auto again = txw::parseListen(txw::displayAddress(listen->host, listen->port));
            FUZZ_CHECK(again && *again == *listen);
        }
    });
    refusesByKeyOr([&] {
        if (const auto mqtt = txw::parseMqttUrl(text)) {
            FUZZ_CHECK(mqtt->port >= 1 && !mqtt->host.isEmpty());
            for (QChar c : {u'/', u'@', u'?', u'#', u' '}) FUZZ_CHECK(!mqtt->host.contains(c));
            const QString url =
                QString(mqtt->tls ? "mqtts://" : "mqtt://") + txw::displayAddress(mqtt->host, mqtt->port);
            const auto again = txw::parseMqttUrl(url);
            FUZZ_CHECK(again && *again == *mqtt);
        }
    });

    // The same bytes as "Key=Value" lines of the group.
    QHash<QString, QString> stored;
    for (const QByteArray& line : bytes.split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq > 0) stored.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
    refusesByKeyOr([&] {
        const txw::ExportSettings s = txw::parseExportSettings(stored, QStringLiteral("host"));
        FUZZ_CHECK(s.publishSeconds >= 1 && s.publishSeconds <= 3600);
        FUZZ_CHECK(!s.stationName.isEmpty());
        FUZZ_CHECK(s.httpUser.isEmpty() == s.httpPasswordHash.isEmpty());
        FUZZ_CHECK(s.tlsCertFile.isEmpty() == s.tlsKeyFile.isEmpty());
        const QString level = txw::topicLevel(s.stationName);
        FUZZ_CHECK(!level.isEmpty() && level.size() <= 64);
        for (QChar c : {u'+', u'#', u'/'}) FUZZ_CHECK(!level.contains(c));
        const QByteArray label = txw::escapeLabelValue(s.stationName);
        FUZZ_CHECK(!label.contains('\n'));
        for (qsizetype i = 0; i < label.size(); ++i) {
            // Every quote is escaped: preceded by an odd run of backslashes.
            if (label[i] != '"') continue;
            qsizetype run = 0;
            while (i - run - 1 >= 0 && label[i - run - 1] == '\\') ++run;
            FUZZ_CHECK(run % 2 == 1);
        }
    });
    return 0;
}
