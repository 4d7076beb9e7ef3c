// The Qt widget that hosts one control: owns the control and its surface, shows
// the surface unscaled (whole-number scale on HiDPI screens), forwards resizes and
// answers the control's size requests. Host units are twips, 15 to the pixel.
#pragma once

#include <QWidget>
#include <memory>
#include <string>

#include "ctlhost/control.h"
#include "ctlhost/surface.h"
#include "ctlhost/system_colors.h"

namespace ctlhost {

class ControlWidget : public QWidget, public ControlSite {
    Q_OBJECT
public:
    // Creates the control of the registered class; throws HostError if unknown.
    ControlWidget(const std::string& className, QWidget* parent = nullptr);
    ~ControlWidget() override;

    void initNew();                     // InitProperties
    void load(const PropertyBag& bag);  // ReadProperties
    PropertyBag save() const;           // WriteProperties

    void setControlProperty(std::string_view name, const PropValue& value);
    PropValue controlProperty(std::string_view name) const;
    Control& control() { return *control_; }
    const std::string& className() const { return className_; }

    // ControlSite
    void propertyChanged(std::string_view name) override;
    int widthPx() const override;
    int heightPx() const override;
    double twipsPerPixelX() const override { return 15.0; }
    double twipsPerPixelY() const override { return 15.0; }
    void setWidthUnits(int units) override;
    void setHeightUnits(int units) override;
    void repaintNow() override;
    void surfaceChanged() override;
    Surface& surface() override { return surface_; }
    const SystemColors& systemColors() const override { return colors_; }

    QSize sizeHint() const override;

signals:
    void controlPropertyChanged(const QString& name);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void changeEvent(QEvent*) override;  // palette change -> ambient-property change

private:
    void resizeTo(QSize size);
    void syncSurface();
    QRect changedSinceShown() const;
    void rememberShown(const QImage& image, const QRegion& painted);

    std::string className_;
    Surface surface_;
    QImage shown_;  // the surface as the last paint showed it
    SystemColors colors_;
    std::unique_ptr<Control> control_;
    bool inResize_ = false;
    bool inPaint_ = false;
};

}  // namespace ctlhost
