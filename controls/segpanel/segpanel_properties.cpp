// Property access by name, for a host that knows the readout only by its class
// name. Values convert as the host's types do: any integer width for a number, a number
// for a text. The two Booleans keep the number they are given (1 stays 1; any non-zero
// number counts as True where the readout draws), and take the texts True and False.
#include <array>

#include "controls/segpanel/segpanel.h"
#include "ctlhost/host_error.h"
#include "ctlhost/prop_value.h"

namespace segpanel {
namespace {

struct NamedProperty {
    std::string_view name;
    void (*set)(SegPanel&, const ctlhost::PropValue&);
    ctlhost::PropValue (*get)(const SegPanelFields&);
};

using ctlhost::PropValue;

// In the order of the control's interface.
constexpr std::array<NamedProperty, 8> kProperties{{
    {"DigitDisplay", [](SegPanel& p, const PropValue& v) { p.setDigitDisplay(ctlhost::toText(v)); },
     [](const SegPanelFields& f) { return PropValue(f.DigitDisplay); }},
    {"DigitSize", [](SegPanel& p, const PropValue& v) { p.setDigitSize(ctlhost::toInt32(v)); },
     [](const SegPanelFields& f) { return PropValue(std::int32_t{f.DigitSize}); }},
    {"DigitPlaceHolders", [](SegPanel& p, const PropValue& v) { p.setDigitPlaceHolders(ctlhost::toInt16(v)); },
     [](const SegPanelFields& f) { return PropValue(f.DigitPlaceHolders); }},
    {"DigitOutLine", [](SegPanel& p, const PropValue& v) { p.setDigitOutLine(ctlhost::toBoolAsGiven(v)); },
     [](const SegPanelFields& f) { return PropValue(f.DigitOutLine); }},
    {"DigitJustify", [](SegPanel& p, const PropValue& v) { p.setDigitJustify(ctlhost::toInt32(v)); },
     [](const SegPanelFields& f) { return PropValue(std::int32_t{f.DigitJustify}); }},
    {"DigitColor", [](SegPanel& p, const PropValue& v) { p.setDigitColor(ctlhost::toInt32(v)); },
     [](const SegPanelFields& f) { return PropValue(std::int32_t{f.DigitColor}); }},
    {"DigitError", [](SegPanel& p, const PropValue& v) { p.setDigitError(ctlhost::toBoolAsGiven(v)); },
     [](const SegPanelFields& f) { return PropValue(f.DigitError); }},
    {"DigitFormat", [](SegPanel& p, const PropValue& v) { p.setDigitFormat(ctlhost::toInt32(v)); },
     [](const SegPanelFields& f) { return PropValue(std::int32_t{f.DigitFormat}); }},
}};

// Property names match without regard to case, as everywhere in the host.
const NamedProperty& named(std::string_view name) {
    for (const NamedProperty& p : kProperties)
        if (ctlhost::sameName(p.name, name)) return p;
    throw ctlhost::HostError(438, "Object doesn't support this property: " + std::string(name));
}

}  // namespace

void SegPanel::setProperty(std::string_view name, const ctlhost::PropValue& value) { named(name).set(*this, value); }

ctlhost::PropValue SegPanel::property(std::string_view name) const { return named(name).get(f_); }

}  // namespace segpanel
