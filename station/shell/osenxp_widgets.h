// The captioned group and the label of the main window's readings panel: a
// caption set into a thin border in the group's border colour, and a label that can
// carry a hyperlink.
#pragma once

#include <QColor>
#include <QLabel>
#include <QUrl>
#include <QWidget>

namespace txw {

class OsenXPFrame : public QWidget {
    Q_OBJECT
public:
    // The caption colour groups keep unless the layout sets one.
    static inline const QColor kDefaultCaptionColor{0, 70, 213};

    explicit OsenXPFrame(QWidget* parent = nullptr);
    void setCaption(const QString& caption);
    QString caption() const { return caption_; }
    void setBorderColor(const QColor& c);
    void setCaptionColor(const QColor& c);
    QColor borderColor() const { return border_; }
    QColor captionColor() const { return captionColor_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString caption_;
    QColor border_{208, 208, 191};
    QColor captionColor_ = kDefaultCaptionColor;
};

class OsenXPLabel : public QLabel {
    Q_OBJECT
public:
    explicit OsenXPLabel(QWidget* parent = nullptr);
    // Only http and https links are followed; anything else is ignored.
    void setHyperlink(const QUrl& url);
    QUrl hyperlink() const { return link_; }

signals:
    void linkActivatedUrl(const QUrl& url);

protected:
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    void setUnderlined(bool on);
    QUrl link_;
};

}  // namespace txw
