// A stored window layout: which controls a window holds, in which container,
// where (twips) and with what set-up. The layouts live as JSON under station/forms
// and are compiled into the program as Qt resources.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace txw {

struct FontSpec {
    QString family;
    double pointSize = 0;  // 0: the window's standard font
    bool bold = false;
    bool italic = false;
};

struct ControlSpec {
    QString name;                                  // "Text2", or "Option1(0)" for a member of a control array
    QString kind;                                  // Frame, OsenXPFrame, OsenXPLabel, Label, TextBox, OptionButton,
                                                   // CommandButton, CheckBox, ComboBox, Image, Control
    QString className;                             // kind Control: the registered control class (SegPanel, LED)
    QString container;                             // the window's own name for the top level
    int left = 0, top = 0, width = 0, height = 0;  // twips
    QString caption;                               // caption or initial text
    bool visible = true;
    std::optional<FontSpec> font;
    std::optional<QColor> foreColor, backColor, borderColor;
    int alignment = 0;      // 0 left, 1 right, 2 centre
    bool border = false;    // single-line border (labels)
    bool flat = false;      // borderless text boxes
    bool password = false;  // text box that shows every character as "*"
    QString link;           // hyperlink of a label
    QString props;          // property bag in text form (kind Control)
    QString toolTip;
};

struct FormLayout {
    QString name;
    QString caption;
    int clientWidth = 0, clientHeight = 0;  // twips
    std::optional<int> left, top;           // client area position on the screen, twips
    std::vector<ControlSpec> controls;      // in creation order: later ones lie on top
    QStringList tabOrder;
};

// Reads a layout; throws StationError(380, "...") naming what is wrong.
FormLayout parseFormLayout(const QByteArray& json);
// Reads the layout compiled in as resource ":/forms/<name>.json".
FormLayout loadFormLayout(const QString& name);

// Twips to pixels at 15 twips per pixel, rounded.
int twipsToPixels(int twips);

}  // namespace txw
