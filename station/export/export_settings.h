// The [Export] group of the settings: where the metrics and status endpoint listens, who may
// read it, and the MQTT broker the station publishes to. The parse is a plain function over the
// stored texts; a bad value raises StationError(kErrExportSetting) naming the key.
#pragma once

#include <QHash>
#include <QString>
#include <cstdint>
#include <optional>
#include <string_view>

namespace txw {

class SettingsStore;

inline constexpr int kErrExportSetting = 9700;
inline const QString kExportSection = QStringLiteral("Export");
// "Listen=default" switches the endpoint on at this address.
inline const QString kExportDefaultHost = QStringLiteral("127.0.0.1");
inline constexpr std::uint16_t kExportDefaultPort = 9731;

struct ListenAddress {
    QString host;  // an IP literal, IPv6 without brackets
    std::uint16_t port = 0;
    bool operator==(const ListenAddress&) const = default;
};

struct MqttAddress {
    bool tls = false;
    QString host;  // a host name or IP literal, IPv6 without brackets
    std::uint16_t port = 0;
    bool operator==(const MqttAddress&) const = default;
};

struct ExportSettings {
    std::optional<ListenAddress> listen;  // none: no endpoint, no socket
    QString httpUser;                     // basic authentication when both are set
    QString httpPasswordHash;             // libsodium crypto_pwhash_str form
    QString tlsCertFile;                  // PEM; TLS when both are set
    QString tlsKeyFile;
    std::optional<MqttAddress> mqtt;  // none: no publishing
    QString mqttUser;
    QString mqttCaFile;        // for mqtts://; empty: the system's authorities
    QString mqttPasswordFile;  // a file only its owner may read; empty: no password
    QString stationName;       // as configured (or the host name)
    int publishSeconds = 1;
};

// "host:port", "[v6]:port", "localhost:port" or "default"; empty: none.
std::optional<ListenAddress> parseListen(const QString& text);
// "mqtt://host[:port]" or "mqtts://host[:port]" (ports 1883 and 8883 by default); empty: none.
std::optional<MqttAddress> parseMqttUrl(const QString& text);

// The stored texts of the group by key (absent keys missing); `hostName` names the station
// when StationName is absent or empty.
ExportSettings parseExportSettings(const QHash<QString, QString>& stored, const QString& hostName);
// The same, read from the settings store, with the machine's host name.
ExportSettings readExportSettings(const SettingsStore& store);

// The secret held in `path` (the first line, at most 1 KiB), when the file is a regular file of
// the current user that nobody else may read or write; otherwise false and a message naming the
// key and the file. The secret itself never appears in the message.
bool readSecretFile(const QString& key, const QString& path, QByteArray* secret, QString* error);

// Stores [Export] HttpUser and the Argon2id hash of `password` (libsodium's string form) and
// makes the settings file owner-only. A user name with ':' or an empty password raises
// StationError(kErrExportSetting) and stores nothing.
void setExportLogin(SettingsStore& store, std::string_view user, std::string_view password);

// A station name as one MQTT topic level: '+', '#', '/', control characters and spaces become
// '_'; an empty result is "station".
QString topicLevel(const QString& name);

// "host:port" as people write it: IPv6 in brackets.
QString displayAddress(const QString& host, std::uint16_t port);

}  // namespace txw
