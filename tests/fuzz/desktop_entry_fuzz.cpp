// The station's desktop-facing inputs: an autostart entry's text as the user's desktop may have
// left it, a program path written into an entry's Exec line, and the command line. An Exec
// value reads back, by the desktop entry rules, as exactly the path it was made from; an entry
// that ends in a hidden [Desktop Entry] group is off whatever came before; a command-line
// error is one line.
#include "station/shell/autostart.h"
#include "station/shell/options.h"
#include "tests/fuzz/fuzz_check.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace {

// The desktop's reading of one Exec argument: the value's own escapes, then the quoting, then
// the doubled percent signs. Nothing when the text is not one well-formed argument.
std::optional<QString> readExecArgument(const QString& value) {
    QString text;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            text += value[i];
            continue;
        }
        if (++i == value.size()) return std::nullopt;
        if (value[i] == '\\')
            text += '\\';
        else
            return std::nullopt;  // the values we write hold no other escape
    }
    QString arg;
    if (text.startsWith('"')) {
        if (text.size() < 2 || !text.endsWith('"')) return std::nullopt;
        for (qsizetype i = 1; i + 1 < text.size(); ++i) {
            QChar c = text[i];
            if (c == '\\') {
                if (i + 2 >= text.size()) return std::nullopt;
                c = text[++i];
                if (c != '"' && c != '`' && c != '$' && c != '\\') return std::nullopt;
            } else if (c == '"' || c == '`' || c == '$') {
                return std::nullopt;
            }
            arg += c;
        }
    } else {
        for (const QChar c : text)
            if (QStringLiteral(" \t\"'\\><~|&;$*?#()`").contains(c)) return std::nullopt;
        arg = text;
    }
    QString result;
    for (qsizetype i = 0; i < arg.size(); ++i) {
        if (arg[i] != '%') {
            result += arg[i];
            continue;
        }
        if (i + 1 == arg.size() || arg[i + 1] != '%') return std::nullopt;  // a field code
        result += '%';
        ++i;
    }
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    const bool on = txw::autostartEntryIsOn(bytes);
    FUZZ_CHECK(txw::autostartEntryIsOn(bytes) == on);
    FUZZ_CHECK(!txw::autostartEntryIsOn(bytes + "\n[Desktop Entry]\nHidden=true\n"));

    const QString program = QString::fromUtf8(bytes);
    if (const std::optional<QString> exec = txw::desktopExecValue(program)) {
        for (const QChar c : *exec) FUZZ_CHECK(c.unicode() >= 0x20 && c.unicode() != 0x7f);
        FUZZ_CHECK(readExecArgument(*exec) == std::optional<QString>(program));
    } else {
        bool control = false;
        for (const QChar c : program) control = control || c.unicode() < 0x20 || c.unicode() == 0x7f;
        FUZZ_CHECK(control);
    }

    QStringList args{"txwatch"};
    args += program.split('\n');
    const txw::StationOptions options = txw::parseStationOptions(args, "2.0.3");
    if (options.action == txw::StationOptions::Action::Error) FUZZ_CHECK(!options.text.contains('\n'));
    if (options.action == txw::StationOptions::Action::Run) FUZZ_CHECK(options.text.isEmpty());
    return 0;
}
