/*
 * Paints a group box whose caption interrupts its top border, and a text label that can act as a
 * web link. The frame's setters only store a value and schedule a repaint, so all the geometry is
 * worked out afresh in each paint from the current font and size. The label keeps one URL, and its
 * hover and click handlers act only while that URL is non-empty.
 */
#include "station/shell/osenxp_widgets.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace txw {

OsenXPFrame::OsenXPFrame(QWidget* parent) : QWidget(parent) {
    // Opaque, so that lines of the window's print area do not show through.
    setAutoFillBackground(true);
}

void OsenXPFrame::setCaption(const QString& caption) {
    caption_ = caption;
    update();
}

void OsenXPFrame::setBorderColor(const QColor& c) {
    border_ = c;
    update();
}

void OsenXPFrame::setCaptionColor(const QColor& c) {
    captionColor_ = c;
    update();
}

void OsenXPFrame::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QFontMetrics fm(font());
    const int textTop = 0;
    const int lineY = textTop + fm.ascent() / 2 + 1;
    // The half-pixel offsets centre the one-pixel pen on whole pixels, so the straight edges stay
    // sharp with antialiasing. With an ascent of 12, lineY is 7 and the top edge runs at 7.5.
    const QRectF box(0.5, lineY + 0.5, width() - 1.0, height() - lineY - 1.0);

    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(border_, 1));
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    path.addRoundedRect(box, 3, 3);
    p.drawPath(path);

    if (caption_.isEmpty()) return;
    // The caption sits in a gap of the top border, a little in from the left.
    const int textLeft = 8;
    const int textWidth = fm.horizontalAdvance(caption_);
    p.setRenderHint(QPainter::Antialiasing, false);
    // Must follow the border and precede the text: it wipes three pixel rows of the line behind
    // the caption, with two pixels spare on either side.
    p.fillRect(QRect(textLeft - 2, lineY - 1, textWidth + 4, 3), palette().window());
    p.setPen(captionColor_);
    p.drawText(QPoint(textLeft, textTop + fm.ascent()), caption_);
}

OsenXPLabel::OsenXPLabel(QWidget* parent) : QLabel(parent) {}

void OsenXPLabel::setHyperlink(const QUrl& url) {
    const bool web = url.isValid() && (url.scheme() == "https" || url.scheme() == "http");
    // A refused URL also clears an earlier link, which turns the handlers below off.
    link_ = web ? url : QUrl();
    setCursor(web ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setToolTip(web ? url.toString() : QString());
}

void OsenXPLabel::setUnderlined(bool on) {
    QFont f = font();
    f.setUnderline(on);
    setFont(f);
}

void OsenXPLabel::enterEvent(QEnterEvent* e) {
    if (!link_.isEmpty()) setUnderlined(true);
    QLabel::enterEvent(e);
}

void OsenXPLabel::leaveEvent(QEvent* e) {
    if (!link_.isEmpty()) setUnderlined(false);
    QLabel::leaveEvent(e);
}

void OsenXPLabel::mouseReleaseEvent(QMouseEvent* e) {
    // A release can arrive after the pointer was dragged off the label; that does not count as a
    // click.
    if (!link_.isEmpty() && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
        emit linkActivatedUrl(link_);
        QDesktopServices::openUrl(link_);
    }
    QLabel::mouseReleaseEvent(e);
}

}  // namespace txw
