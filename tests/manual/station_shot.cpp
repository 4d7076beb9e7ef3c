// Takes a picture of the live station for the documentation: the simulator on a pty,
// the real main window, and a PNG of the window once the readings are live.
//   station-shot OUT.png [txsim options...]     (run it under tests/e2e/with-desktop)
#include <QApplication>
#include <QDeadlineTimer>
#include <QPixmap>
#include <QTest>
#include <cstdio>

#include "station_fixture.h"
#include "tests/support/txsim_process.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QStringList args = QApplication::arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: station-shot OUT.png [txsim options...]\n");
        return 2;
    }
    const QString out = args.takeFirst();
    txwtest::StationFixture f;
    const QString link = f.root() + "/ttyTX";
    txwtest::TxSimProcess sim(QStringList{"serial", "--link", link} + args, "^ready ");
    if (!sim.started()) {
        std::fprintf(stderr, "station-shot: %s\n", qPrintable(sim.output()));
        return 1;
    }
    f.setting("CommON", "1");
    f.setting("Comm Port", "1");
    f.setting("1", link, "Ports");
    auto& w = f.window();
    w.startUp();
    w.showParameter();
    // Two watchdog ticks: the POWER lamp lit and the readings settled.
    QDeadlineTimer until(11000);
    while (!until.hasExpired()) QTest::qWait(100);
    if (!w.grab().save(out)) {
        std::fprintf(stderr, "station-shot: cannot write %s\n", qPrintable(out));
        return 1;
    }
    return 0;
}
