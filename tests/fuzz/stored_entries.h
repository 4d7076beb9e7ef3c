// A settings group made of fuzzer bytes: each line "key=value" is one stored entry, and the
// lookup a settings parse takes (nothing for a key that is not stored).
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <cstdint>
#include <optional>

inline QMap<QString, QString> storedEntries(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QMap<QString, QString> stored;
    for (const QByteArray& line : bytes.split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq < 0) continue;
        stored.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
    return stored;
}

inline auto storedLookup(const QMap<QString, QString>& stored) {
    return [&stored](const QString& key) -> std::optional<QString> {
        auto it = stored.constFind(key);
        if (it == stored.constEnd()) return std::nullopt;
        return *it;
    };
}
