// Lamps for the demo window: every colour dark, lit and blinking, at the design
// size and at the smaller sizes the station's panels use, each made from a stored
// bag the way the main window's layout makes its lamps.
#include "lamp_row.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QSize>
#include <string>

#include "ctlhost/control_widget.h"
#include "ctlhost/property_bag.h"
#include "ctlhost/registry.h"

namespace {

const char* const kColours[] = {"red", "green", "yellow", "blue"};

struct Look {
    const char* label;
    const char* bag;  // stored properties, without the colour
};

const Look kLooks[] = {
    {"dark", ""},
    {"lit", "State = -1"},
    {"blinking", "State = -1\nBlink = -1\nInterval = 500"},
};

const QSize kSizes[] = {{45, 45}, {28, 28}, {25, 17}, {12, 12}};

constexpr int kLooksPerColour = sizeof kLooks / sizeof kLooks[0];

ctlhost::ControlWidget* newLamp(QSize size, int colour, const Look& look) {
    auto* lamp = new ctlhost::ControlWidget("LED");
    lamp->resize(size);
    lamp->load(ctlhost::PropertyBag::fromText(std::string(look.bag) + "\nColor = " + std::to_string(colour)));
    return lamp;
}

}  // namespace

void addLampRow(QGridLayout* grid) {
    // The demo lives in tests/, the control libraries beside it in lib/.
    ctlhost::Registry::instance().loadLibrary(QCoreApplication::applicationDirPath() + "/../lib", "lampctl");

    // The lamps get a grid of their own below the readouts, so their narrow
    // columns do not widen the readouts' columns.
    auto* panel = new QWidget;
    auto* lamps = new QGridLayout(panel);
    lamps->setContentsMargins(0, 8, 0, 0);
    for (int colour = 0; colour < 4; ++colour) {
        lamps->addWidget(new QLabel(kColours[colour]), 0, 1 + colour * kLooksPerColour, 1, kLooksPerColour,
                         Qt::AlignHCenter);
        for (int look = 0; look < kLooksPerColour; ++look)
            lamps->addWidget(new QLabel(kLooks[look].label), 1, 1 + colour * kLooksPerColour + look, Qt::AlignHCenter);
    }
    int row = 2;
    for (QSize size : kSizes) {
        lamps->addWidget(new QLabel(QStringLiteral("Lamp %1 x %2").arg(size.width()).arg(size.height())), row, 0);
        for (int colour = 0; colour < 4; ++colour)
            for (int look = 0; look < kLooksPerColour; ++look)
                lamps->addWidget(newLamp(size, colour, kLooks[look]), row, 1 + colour * kLooksPerColour + look,
                                 Qt::AlignCenter);
        ++row;
    }
    grid->addWidget(panel, grid->rowCount(), 0, 1, -1);
}
