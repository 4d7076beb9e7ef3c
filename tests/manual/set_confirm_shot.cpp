// Takes a picture of the SET confirmation for the documentation: a transmitter on the air at
// 98.70 MHz and 500 W, a panel whose load stopped early (built-in texts) with the frequency
// typed by the operator.   set-confirm-shot OUT.png   (run it under tests/e2e/with-desktop)
#include <QApplication>
#include <QPixmap>
#include <QTest>
#include <cstdio>

#include "station/shell/set_confirm_dialog.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments().mid(1);
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: set-confirm-shot OUT.png\n");
        return 2;
    }
    txw::TxStatus now;
    now.raw.valid = true;
    now.onAir = true;
    now.frequencyText = "98.70";
    now.forwardText = "500.0";
    now.reflectedText = "4.2";
    now.temperatureText = "31.5";
    const txw::SetpointInput panel{0, "98.90", "1000", "100", "50"};
    txw::SetConfirmDialog dialog(txw::confirmationRows(now, panel, {false, false, true, true, true}));
    dialog.show();
    if (!QTest::qWaitForWindowExposed(&dialog)) return 1;
    QTest::qWait(300);
    if (!dialog.grab().save(args.first())) {
        std::fprintf(stderr, "set-confirm-shot: cannot write %s\n", qPrintable(args.first()));
        return 1;
    }
    return 0;
}
