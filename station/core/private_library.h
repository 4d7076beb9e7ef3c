// The program's own libraries that it loads only once they are needed: the mail and webhook
// delivery, the MQTT client and the trend window keep their large dependencies (the TLS stacks,
// Qt Charts) out of a station that does not use them. They sit in the program's private folder
// once installed, and in lib/ beside bin/ in the build tree.
#pragma once

#include <QString>

#include <functional>
#include <mutex>

namespace txw {

// The folder relative to programDir that holds `fileName`: the installed private folder when it
// is there, otherwise the build tree's ../lib.
QString privateLibraryDir(const QString& programDir, const QString& fileName);

// Loads the library file at `path` once per process (any thread) and resolves `symbol` in it.
// On failure returns nullptr and sets `error` to "cannot load <path>: <why>" (the missing file's
// system error, or the loader's own words) or "<path> has no <symbol>: <why>".
void* librarySymbolAt(const QString& path, const char* symbol, QString* error);

// Loads lib<baseName>.so once per process (any thread) and resolves `symbol` in it. On failure
// returns nullptr and sets `error` to a text that names the file tried and the reason. The library
// stays loaded for the life of the process.
void* privateLibrarySymbol(const QString& baseName, const char* symbol, QString* error);

// A library whose entry `const Table* entry()` hands over a table of functions whose first
// member, `version`, must be `version` (the two sides are built together; a stray older copy
// is refused rather than called).
template <typename Table>
const Table* privateLibraryTable(const char* baseName, const char* entry, int version, QString* error) {
    using Entry = const Table* (*)();
    const auto call = reinterpret_cast<Entry>(privateLibrarySymbol(QString::fromLatin1(baseName), entry, error));
    const Table* table = call ? call() : nullptr;
    if (table && table->version != version) {
        if (error)
            *error = QStringLiteral("lib%1.so is version %2, the program wants %3")
                         .arg(QString::fromLatin1(baseName))
                         .arg(table->version)
                         .arg(version);
        return nullptr;
    }
    return table;
}

// One of the program's modules, loaded at its first use (from any thread) and kept for the life
// of the process once it loaded. A module that could not be had is tried again at the next
// call (one installed or mended while the station runs is taken then), and each failed call
// gives the reason. Each module has one, a static of the code that calls the module.
class PrivateModule {
public:
    // lib<baseName>.so and the name of its entry.
    PrivateModule(const char* baseName, const char* entry) : baseName_(baseName), entry_(entry) {}
    PrivateModule(const PrivateModule&) = delete;
    PrivateModule& operator=(const PrivateModule&) = delete;

    // The entry itself (a module whose entry is its one function); nullptr and `error` the
    // reason (privateLibrarySymbol's words) when it cannot be had.
    void* entry(QString* error = nullptr);

    // The table of a module whose entry is `const Table* entry()`, checked as privateLibraryTable
    // does; `ready` runs once on a table that passed (a library's own start-up).
    template <typename Table>
    const Table* table(int version, QString* error = nullptr, void (*ready)(const Table&) = nullptr) {
        return static_cast<const Table*>(loaded(
            [&](QString* why) -> const void* {
                const Table* table = privateLibraryTable<Table>(baseName_, entry_, version, why);
                if (table && ready) ready(*table);
                return table;
            },
            error));
    }

private:
    // Runs `load` until it gives a value, one caller at a time, and answers that value ever after.
    const void* loaded(const std::function<const void*(QString* error)>& load, QString* error);

    const char* baseName_;
    const char* entry_;
    std::mutex mutex_;
    const void* value_ = nullptr;
    QString error_;
};

}  // namespace txw
