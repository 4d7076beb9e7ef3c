/*
 * Turns a parsed FormLayout into live widgets in one pass. buildForm files the window under its
 * own name, then for each control finds the container by name, has makeWidget create the widget
 * for its kind, applies font, colour, geometry and visibility, and files it in FormWidgets for
 * later containers and for the dialogs. Tab order and label buddies come last, because they may
 * refer to any control. Qt's parent ownership frees the widgets; FormWidgets holds plain pointers
 * and must not be used after the window is gone.
 */
#include "station/shell/form_builder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <cmath>

#include "ctlhost/control_widget.h"
#include "ctlhost/host_error.h"
#include "ctlhost/property_bag.h"
#include "station/core/station_error.h"
#include "station/shell/osenxp_widgets.h"

namespace txw {
namespace {

// Maps a stored alignment to Qt flags. A value of 1 gives right for a plain label or text box but
// centre for the XP label; 2 centres in both, and anything else is left.
Qt::Alignment alignmentFor(int value, bool xpLabel) {
    // Plain labels count 0 left, 1 right, 2 centre; the XP label centres at 1.
    if (xpLabel && value == 1) return Qt::AlignHCenter | Qt::AlignVCenter;
    switch (value) {
    case 1:
        return Qt::AlignRight | Qt::AlignVCenter;
    case 2:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

// Sets three roles because widgets draw their text with different ones: a plain label with
// WindowText, a bordered label or a text box with Text, a button with ButtonText.
void setForeground(QWidget* w, const QColor& c) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, c);
    pal.setColor(QPalette::Text, c);
    pal.setColor(QPalette::ButtonText, c);
    w->setPalette(pal);
}

// The caption decides the widget type: with one it is a QGroupBox, without one a plain etched
// QFrame. Code that looks a frame up by type has to allow for both.
QWidget* makeFrame(const ControlSpec& spec, QWidget* parent) {
    if (!spec.caption.isEmpty()) return new QGroupBox(spec.caption, parent);
    auto* frame = new QFrame(parent);
    frame->setFrameStyle(QFrame::Box | QFrame::Sunken);  // etched
    frame->setAutoFillBackground(true);
    return frame;
}

QWidget* makeLabel(const ControlSpec& spec, QWidget* parent) {
    auto* label = new QLabel(spec.caption, parent);
    label->setAlignment(alignmentFor(spec.alignment, false));
    if (spec.border) {
        // A "box": single-line border, filled with the window-background colour.
        label->setFrameStyle(QFrame::Box | QFrame::Plain);
        label->setLineWidth(1);
        label->setBackgroundRole(QPalette::Base);
        label->setForegroundRole(QPalette::Text);
        label->setAutoFillBackground(true);
    }
    return label;
}

// Echoes "*" for every character, whatever mask the desktop style would draw, and never
// shows the last character typed.
class StarMaskStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        // Qt expects the mask character as a code point, so '*' is returned as 42.
        if (hint == SH_LineEdit_PasswordCharacter) return '*';
        // A delay of 0 ms masks a character at once; a style with a longer delay would show it
        // briefly first.
        if (hint == SH_LineEdit_PasswordMaskDelay) return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QWidget* makeTextBox(const ControlSpec& spec, QWidget* parent) {
    auto* e = new QLineEdit(spec.caption, parent);
    e->setFrame(!spec.flat);
    e->setAlignment(alignmentFor(spec.alignment, false));
    if (spec.password) {
        e->setEchoMode(QLineEdit::Password);
        auto* style = new StarMaskStyle;
        // QWidget::setStyle does not take ownership, so the style is made a child of the text box
        // and is deleted with it.
        style->setParent(e);
        e->setStyle(style);
        // No input-method editor: it would see, and might remember, what is typed.
        e->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
        e->setAttribute(Qt::WA_InputMethodEnabled, false);
    }
    return e;
}

// A label's access key moves the focus to the control that follows it in the keyboard order.
void setLabelBuddies(const FormLayout& layout, const FormWidgets& widgets) {
    // Stops one short of the end, since the last entry has no follower to be its buddy; an empty
    // or one-entry order does nothing.
    for (int i = 0; i + 1 < layout.tabOrder.size(); ++i)
        if (auto* label = qobject_cast<QLabel*>(widgets.widget(layout.tabOrder[i])))
            label->setBuddy(widgets.widget(layout.tabOrder[i + 1]));
}

// Creates an embedded control by class name and feeds it its stored properties. It is placed
// before load() runs, and buildForm leaves its geometry alone afterwards, so a size the control
// takes on while loading stays.
QWidget* makeControl(const ControlSpec& spec, QWidget* parent) {
    auto* w = new ctlhost::ControlWidget(spec.className.toStdString(), parent);
    w->move(twipsToPixels(spec.left), twipsToPixels(spec.top));
    w->resize(twipsToPixels(spec.width), twipsToPixels(spec.height));
    try {
        w->load(ctlhost::PropertyBag::fromText(spec.props.toStdString()));
    } catch (const ctlhost::HostError& e) {
        // Keeps the host's error number and puts the control's name in front, so the message tells
        // which entry of the layout failed. The half-loaded widget already belongs to its parent,
        // which deletes it.
        throw StationError(e.number(), spec.name.toStdString() + ": " + e.description());
    }
    return w;
}

// Picks the widget class by kind and applies what only that kind understands; buildForm adds the
// settings common to all. The kinds tested here must match kKinds in form_layout.cpp, since one
// without a branch falls through to makeControl.
QWidget* makeWidget(const ControlSpec& spec, QWidget* parent) {
    const QString& k = spec.kind;
    if (k == "Frame") return makeFrame(spec, parent);
    if (k == "OsenXPFrame") {
        auto* f = new OsenXPFrame(parent);
        f->setCaption(spec.caption);
        if (spec.borderColor) f->setBorderColor(*spec.borderColor);
        if (spec.foreColor) f->setCaptionColor(*spec.foreColor);
        return f;
    }
    if (k == "OsenXPLabel") {
        auto* l = new OsenXPLabel(parent);
        l->setText(spec.caption);
        l->setAlignment(alignmentFor(spec.alignment, true));
        if (!spec.link.isEmpty()) l->setHyperlink(QUrl(spec.link));
        return l;
    }
    if (k == "Label") return makeLabel(spec, parent);
    if (k == "TextBox") return makeTextBox(spec, parent);
    if (k == "OptionButton") return new QRadioButton(spec.caption, parent);
    if (k == "CommandButton") {
        auto* b = new QPushButton(spec.caption, parent);
        // Inside a QDialog a push button is auto-default unless told otherwise, and Enter would
        // press it. A dialog that wants that turns it on again, as frmLogin does.
        b->setAutoDefault(false);
        return b;
    }
    if (k == "CheckBox") return new QCheckBox(spec.caption, parent);
    if (k == "ComboBox") {
        auto* c = new QComboBox(parent);
        c->setEditable(true);
        // Text typed into the edit field is not added to the list on Enter, so the entries stay
        // those the program put in.
        c->setInsertPolicy(QComboBox::NoInsert);
        return c;
    }
    if (k == "Image") return new QLabel(parent);
    return makeControl(spec, parent);  // "Control": the layout reader admits no other kind
}

}  // namespace

QWidget* FormWidgets::widget(const QString& name) const {
    // value() gives null for an unknown name, which becomes error 340 here, so callers of widget()
    // and get() need no null check.
    QWidget* w = byName_.value(name);
    if (!w) throw StationError(340, ("Control " + name + " does not exist").toStdString());
    return w;
}

// Defined here because the cast needs the full ControlWidget type, which the header only declares.
ctlhost::ControlWidget* FormWidgets::control(const QString& name) const { return get<ctlhost::ControlWidget>(name); }

void FormWidgets::throwWrongKind(const QString& name) {
    throw StationError(13, ("Control " + name + " is not of the expected kind").toStdString());
}

void installFontSubstitutions() {
    // The replacements are tried in the order listed when the named family is not installed.
    QFont::insertSubstitutions("Lucida Sans Unicode", {"DejaVu Sans", "Liberation Sans"});
    QFont::insertSubstitutions("Arial", {"Liberation Sans", "DejaVu Sans"});
    QFont::insertSubstitutions("Tahoma", {"DejaVu Sans", "Liberation Sans"});
    QFont::insertSubstitutions("MS Sans Serif", {"Liberation Sans", "DejaVu Sans"});
    QFont::insertSubstitutions("Terminal", {"DejaVu Sans Mono", "Liberation Mono"});
}

// Overlays a stored font on base: an empty family or a size of 0 keeps base's own. As an example,
// 9 points become 9 * 96 / 72 = 12 pixels, and 8.25 points become 11.
QFont fontFor(const FontSpec& spec, const QFont& base) {
    QFont f = base;
    if (!spec.family.isEmpty()) f.setFamily(spec.family);
    // Point sizes are those of a 96 dpi desktop; pixel sizes keep the layout's
    // proportions whatever the screen reports.
    if (spec.pointSize > 0) f.setPixelSize(static_cast<int>(std::lround(spec.pointSize * 96.0 / 72.0)));
    // Set even when false, so a bold or italic base font does not carry over into a control whose
    // stored font is plain.
    f.setBold(spec.bold);
    f.setItalic(spec.italic);
    if (spec.family == "Terminal") f.setStyleHint(QFont::TypeWriter);
    return f;
}

// Expects what parseFormLayout guarantees: containers listed before their contents, and unique
// names. An undefined container raises error 340 from widget(); a repeated name would replace the
// earlier entry in the table.
FormWidgets buildForm(const FormLayout& layout, QWidget* root) {
    FormWidgets widgets;
    widgets.add(layout.name, root);
    root->resize(twipsToPixels(layout.clientWidth), twipsToPixels(layout.clientHeight));
    for (const ControlSpec& spec : layout.controls) {
        QWidget* parent = widgets.widget(spec.container);
        QWidget* w = makeWidget(spec, parent);
        w->setObjectName(spec.name);
        // Based on the container's font, so a family or size left out of the layout comes from the
        // container.
        if (spec.font) w->setFont(fontFor(*spec.font, parent->font()));
        // An OsenXPFrame already received this colour as its caption colour in makeWidget.
        if (spec.foreColor && spec.kind != "OsenXPFrame") setForeground(w, *spec.foreColor);
        if (!spec.toolTip.isEmpty()) w->setToolTip(spec.toolTip);
        if (spec.kind != "Control")
            w->setGeometry(twipsToPixels(spec.left), twipsToPixels(spec.top), twipsToPixels(spec.width),
                           twipsToPixels(spec.height));
        // Set explicitly for hidden controls too: a child hidden this way stays hidden when the
        // window is shown, while the others appear with it.
        w->setVisible(spec.visible);
        widgets.add(spec.name, w);
    }
    // Chains neighbours from first to last: for A, B, C it links A to B, then B to C. Each call
    // builds on the one before, so the direction matters.
    for (int i = 1; i < layout.tabOrder.size(); ++i)
        QWidget::setTabOrder(widgets.widget(layout.tabOrder[i - 1]), widgets.widget(layout.tabOrder[i]));
    setLabelBuddies(layout, widgets);
    return widgets;
}

}  // namespace txw
