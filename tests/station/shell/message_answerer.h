// Answers the message boxes a window shows while a test drives it: each box that becomes the
// active modal window is recorded and closed with its OK button, so the handler that waits for
// the operator returns to the test.
#pragma once

#include <QApplication>
#include <QList>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>

namespace txwtest {

// Runs `act` on the first modal window of type T that comes up (once).
template <class T>
void whenModal(std::function<void(T*)> act) {
    // Owned by the application: a dialog that never comes leaves no timer behind at the exit.
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget()); w && w->isVisible()) {
            timer->stop();
            timer->deleteLater();
            act(w);
        }
    });
    timer->start(10);
}

struct AnsweredBox {
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
};

class MessageAnswerer {
public:
    MessageAnswerer() {
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { answer(); });
        timer_.start(10);
    }
    const QList<AnsweredBox>& boxes() const { return boxes_; }

private:
    void answer() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        boxes_.append({box->windowTitle(), box->text(), box->standardButtons()});
        if (QAbstractButton* ok = box->button(QMessageBox::Ok))
            ok->click();
        else
            box->reject();  // recorded above; the test sees the wrong buttons
    }

    QTimer timer_;
    QList<AnsweredBox> boxes_;
};

}  // namespace txwtest
