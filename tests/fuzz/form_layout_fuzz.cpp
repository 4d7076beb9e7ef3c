// The stored-layout reader with any bytes: it either refuses the layout with StationError 380
// or gives one that a builder can create in one pass: named controls of known kinds, each
// name once, every container defined before what it holds, sizes not negative, and a tab
// order of known names only.
#include "station/core/station_error.h"
#include "station/shell/form_layout.h"
#include "tests/fuzz/fuzz_check.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <cstdint>
#include <optional>

namespace {

const QSet<QString> kKinds = {"Frame",         "OsenXPFrame", "OsenXPLabel", "Label", "TextBox", "OptionButton",
                              "CommandButton", "CheckBox",    "ComboBox",    "Image", "Control"};

void checkLayout(const txw::FormLayout& form) {
    FUZZ_CHECK(!form.name.isEmpty());
    QSet<QString> defined = {form.name};
    for (const txw::ControlSpec& c : form.controls) {
        FUZZ_CHECK(!c.name.isEmpty() && !defined.contains(c.name));
        FUZZ_CHECK(kKinds.contains(c.kind));
        FUZZ_CHECK(c.kind != "Control" || !c.className.isEmpty());
        FUZZ_CHECK(defined.contains(c.container));
        FUZZ_CHECK(c.width >= 0 && c.height >= 0);
        FUZZ_CHECK(c.alignment >= 0 && c.alignment <= 2);
        defined.insert(c.name);
    }
    for (const QString& name : form.tabOrder) FUZZ_CHECK(defined.contains(name));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray json(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    std::optional<txw::FormLayout> form;
    try {
        form = txw::parseFormLayout(json);
    } catch (const txw::StationError& e) {
        FUZZ_CHECK(e.number() == 380);
    }
    if (form) checkLayout(*form);
    return 0;
}
