// Builds a window's controls from its stored layout: standard Qt widgets for the
// plain kinds, our own captioned groups and labels, and embedded controls created
// by class name from the loaded control libraries.
#pragma once

#include <QHash>
#include <QString>
#include <QWidget>

#include "station/shell/form_layout.h"

namespace ctlhost {
class ControlWidget;
}

namespace txw {

class FormWidgets {
public:
    QWidget* widget(const QString& name) const;  // throws StationError(340) if absent
    template <class T>
    T* get(const QString& name) const {
        auto* w = qobject_cast<T*>(widget(name));
        if (!w) throwWrongKind(name);
        return w;
    }
    ctlhost::ControlWidget* control(const QString& name) const;
    bool contains(const QString& name) const { return byName_.contains(name); }
    void add(const QString& name, QWidget* w) { byName_.insert(name, w); }

private:
    [[noreturn]] static void throwWrongKind(const QString& name);
    QHash<QString, QWidget*> byName_;
};

// Fonts that a Linux desktop seldom has fall back to the nearest free face of the same kind.
void installFontSubstitutions();
QFont fontFor(const FontSpec& spec, const QFont& base);

// Creates every control of the layout inside root (the window) and applies the
// keyboard order. Sets root's client size; the caption and placement are the window's.
FormWidgets buildForm(const FormLayout& layout, QWidget* root);

}  // namespace txw
