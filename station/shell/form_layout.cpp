/*
 * Reads a window layout from JSON and checks it before any widget exists. loadFormLayout fetches
 * the compiled-in text and hands it to parseFormLayout, which reads the window's fields, passes
 * each list element to parseControl and then checks the names that tie controls together. The
 * small field readers turn a missing or mistyped value into a default or an error that names the
 * place. Problems found go through fail(), so a caller gets either a complete FormLayout or a
 * StationError.
 */
#include "station/shell/form_layout.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <set>

#include "station/core/station_error.h"

namespace txw {
namespace {

constexpr int kBadLayout = 380;

// Does not return, so the checks below can call it and carry on as if the value were good.
[[noreturn]] void fail(const QString& what) {
    throw StationError(kBadLayout, ("Invalid stored layout: " + what).toStdString());
}

// These strings are matched again, exactly, in makeWidget in form_builder.cpp. A kind added only
// here would be built there as an embedded control.
const std::set<QString> kKinds = {"Frame",         "OsenXPFrame", "OsenXPLabel", "Label", "TextBox", "OptionButton",
                                  "CommandButton", "CheckBox",    "ComboBox",    "Image", "Control"};

// Reads a whole number. JSON numbers are doubles, so 12.0 passes and 12.5 is refused; the limit of
// one million either way keeps the cast to int in range. A missing optional field gives 0, but an
// explicit null counts as present and is refused.
int intField(const QJsonObject& o, const char* key, const QString& where, bool required = true) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined()) {
        if (required) fail(where + ": missing \"" + key + "\"");
        return 0;
    }
    const double d = v.toDouble(std::nan(""));
    if (!v.isDouble() || std::isnan(d) || d < -1e6 || d > 1e6 || d != std::floor(d))
        fail(where + ": \"" + key + "\" is not a whole number");
    return static_cast<int>(d);
}

// A missing field and an empty text both come back empty, so callers that need a value test
// isEmpty() themselves.
QString textField(const QJsonObject& o, const char* key, const QString& where) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined()) return {};
    if (!v.isString()) fail(where + ": \"" + key + "\" is not a text");
    return v.toString();
}

// No colour, or an empty one, means the widget keeps its own; a text that QColor cannot read, such
// as a misspelt colour name, is an error.
std::optional<QColor> colorField(const QJsonObject& o, const char* key, const QString& where) {
    const QString s = textField(o, key, where);
    if (s.isEmpty()) return std::nullopt;
    const QColor c = QColor::fromString(s);
    if (!c.isValid()) fail(where + ": \"" + key + "\" is not a colour");
    return c;
}

std::optional<FontSpec> fontField(const QJsonObject& o, const QString& where) {
    const QJsonValue v = o.value(QLatin1String("font"));
    if (v.isUndefined()) return std::nullopt;
    if (!v.isObject()) fail(where + ": \"font\" is not an object");
    const QJsonObject f = v.toObject();
    FontSpec spec;
    spec.family = textField(f, "family", where + " font");
    const QJsonValue size = f.value(QLatin1String("size"));
    // A size may be left out, but if given it must be above 0 and at most 200.
    if (!size.isUndefined() && (!size.isDouble() || size.toDouble() <= 0 || size.toDouble() > 200))
        fail(where + ": font size out of range");
    spec.pointSize = size.toDouble();
    spec.bold = f.value(QLatin1String("bold")).toBool();
    spec.italic = f.value(QLatin1String("italic")).toBool();
    return spec;
}

// Reads one control on its own. What depends on other controls, such as the container and
// duplicate names, is left to parseFormLayout. The index serves only for messages, which count
// from 1.
ControlSpec parseControl(const QJsonObject& o, int index) {
    const QString where = "control " + QString::number(index + 1);
    ControlSpec c;
    c.name = textField(o, "name", where);
    if (c.name.isEmpty()) fail(where + ": missing \"name\"");
    // Once the name is known, messages carry both, as in "control 3 (Text2)".
    const QString named = where + " (" + c.name + ")";
    c.kind = textField(o, "kind", named);
    if (!kKinds.count(c.kind)) fail(named + ": unknown kind \"" + c.kind + "\"");
    c.className = textField(o, "class", named);
    if (c.kind == "Control" && c.className.isEmpty()) fail(named + ": a control needs a \"class\"");
    c.container = textField(o, "container", named);
    c.left = intField(o, "left", named);
    c.top = intField(o, "top", named);
    c.width = intField(o, "width", named);
    c.height = intField(o, "height", named);
    // A negative left or top is allowed, and so is a size of 0.
    if (c.width < 0 || c.height < 0) fail(named + ": negative size");
    c.caption = textField(o, "caption", named);
    const QJsonValue visible = o.value(QLatin1String("visible"));
    // Controls are visible unless the layout says otherwise; a value that is present but not a
    // boolean reads as false and hides the control.
    c.visible = visible.isUndefined() ? true : visible.toBool();
    c.font = fontField(o, named);
    c.foreColor = colorField(o, "forecolor", named);
    c.backColor = colorField(o, "backcolor", named);
    c.borderColor = colorField(o, "bordercolor", named);
    c.alignment = intField(o, "alignment", named, false);
    if (c.alignment < 0 || c.alignment > 2) fail(named + ": alignment must be 0, 1 or 2");
    c.border = o.value(QLatin1String("border")).toBool();
    c.flat = o.value(QLatin1String("flat")).toBool();
    c.password = o.value(QLatin1String("password")).toBool();
    c.link = textField(o, "link", named);
    c.props = textField(o, "props", named);
    c.toolTip = textField(o, "tooltip", named);
    return c;
}

}  // namespace

// Parses and validates a whole layout, stopping at the first problem. The order in the list is
// kept, since it decides both creation and stacking.
FormLayout parseFormLayout(const QByteArray& json) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    if (err.error != QJsonParseError::NoError) fail("offset " + QString::number(err.offset) + ": " + err.errorString());
    if (!doc.isObject()) fail("the layout is not an object");
    const QJsonObject root = doc.object();
    FormLayout form;
    form.name = textField(root, "name", "window");
    if (form.name.isEmpty()) fail("the window has no \"name\"");
    form.caption = textField(root, "caption", form.name);
    form.clientWidth = intField(root, "clientWidth", form.name);
    form.clientHeight = intField(root, "clientHeight", form.name);
    // Each coordinate may be given alone; one that is left out stays unset, which is distinct from
    // 0.
    if (root.contains(QLatin1String("left"))) form.left = intField(root, "left", form.name);
    if (root.contains(QLatin1String("top"))) form.top = intField(root, "top", form.name);

    const QJsonValue controls = root.value(QLatin1String("controls"));
    if (!controls.isArray()) fail(form.name + ": \"controls\" is not a list");
    // Starting with the window's own name lets top-level controls name it as their container and
    // stops a control from taking that name.
    std::set<QString> names = {form.name};
    const QJsonArray list = controls.toArray();
    for (int i = 0; i < list.size(); ++i) {
        if (!list[i].isObject()) fail("control " + QString::number(i + 1) + " is not an object");
        ControlSpec c = parseControl(list[i].toObject(), i);
        if (c.container.isEmpty()) c.container = form.name;
        // Containers come before what they hold, so a builder can create in one pass.
        if (!names.count(c.container)) fail(c.name + ": container \"" + c.container + "\" is not defined before it");
        // Added only after the container check, so a control cannot name itself as its container.
        // insert() reports false for a name already present.
        if (!names.insert(c.name).second) fail(c.name + ": defined twice");
        form.controls.push_back(std::move(c));
    }
    const QJsonValue tab = root.value(QLatin1String("tabOrder"));
    if (!tab.isUndefined()) {
        if (!tab.isArray()) fail("\"tabOrder\" is not a list");
        for (const QJsonValue& v : tab.toArray()) {
            // Checked here so that buildForm can look up each tab entry without meeting an unknown
            // name.
            if (!v.isString() || !names.count(v.toString())) fail("\"tabOrder\" names an unknown control");
            form.tabOrder << v.toString();
        }
    }
    return form;
}

// A layout that is not compiled in fails with the same error number as a malformed one.
FormLayout loadFormLayout(const QString& name) {
    QFile file(":/forms/" + name + ".json");
    if (!file.open(QIODevice::ReadOnly)) fail("no stored layout for " + name);
    return parseFormLayout(file.readAll());
}

// For example, 22 twips are 1.47 and give 1 pixel, 23 are 1.53 and give 2. Position and size are
// rounded separately, so an edge can shift by a pixel: left 22 plus width 22 gives 1 + 1 = 2,
// while 44 gives 3.
int twipsToPixels(int twips) { return static_cast<int>(std::lround(twips / 15.0)); }

}  // namespace txw
