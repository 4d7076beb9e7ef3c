// A window with the station's controls side by side, for checking them by eye.
// `controls-demo --grab FILE.png` saves a picture of the window and exits.
#include <QApplication>
#include <QCommandLineParser>
#include <QGridLayout>
#include <QWidget>
#include <cstdio>

#include "ctlhost/host_error.h"
#include "ctlhost/registry.h"
#include "lamp_row.h"
#include "segpanel_rows.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCommandLineParser args;
    args.addHelpOption();
    const QCommandLineOption grab("grab", "Save a picture of the window to FILE and exit.", "FILE");
    args.addOption(grab);
    args.process(app);

    QWidget window;
    window.setWindowTitle("txwatch controls");
    auto* grid = new QGridLayout(&window);
    try {
        // The demo lives in tests/, the control libraries beside it in lib/.
        ctlhost::Registry::instance().loadLibrary(QCoreApplication::applicationDirPath() + "/../lib", "SegPanel");
        addSegPanelRows(grid);
        addLampRow(grid);
    } catch (const ctlhost::HostError& e) {
        std::fprintf(stderr, "controls-demo: error %d: %s\n", e.number(), e.what());
        return 1;
    }
    window.show();

    if (args.isSet(grab)) {
        QCoreApplication::processEvents();
        const QString file = args.value(grab);
        if (!window.grab().save(file)) {
            std::fprintf(stderr, "controls-demo: cannot write %s\n", qPrintable(file));
            return 1;
        }
        return 0;
    }
    return QApplication::exec();
}
