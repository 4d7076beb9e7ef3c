// The program's own libraries that it loads only once they are needed: the mail and webhook
// delivery, the MQTT client and the trend window keep their large dependencies (the TLS stacks,
// Qt Charts) out of a station that does not use them. They sit in the program's private folder
// once installed, and in lib/ beside bin/ in the build tree.
#pragma once

#include <QString>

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

}  // namespace txw
