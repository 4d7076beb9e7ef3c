// Readouts for the demo window, each made from a stored bag the way the main
// window's layout makes its readouts.
#include "segpanel_rows.h"

#include <QGridLayout>
#include <QLabel>
#include <string>

#include "ctlhost/control_widget.h"
#include "ctlhost/property_bag.h"

namespace {

struct DemoRow {
    const char* label;
    const char* bag;  // stored properties, without size and colour
};

// The bag texts carry no final newline, because the loop below appends further lines that each
// begin with one.
const DemoRow kRows[] = {
    {"General, 5 places", "DigitDisplay = \"-1234\"\nDigitPlaceHolders = 5"},
    {"General, left-justified", "DigitDisplay = \"12\"\nDigitJustify = 0"},
    {"General, error", "DigitDisplay = \"12\"\nDigitError = -1"},
    {"General, no frame", "DigitDisplay = \"2024\"\nDigitOutLine = 0"},
    {"Decimal, 4 places", "DigitDisplay = \"98.5\"\nDigitFormat = 3"},
    {"Decimal, error", "DigitDisplay = \"98.5\"\nDigitFormat = 3\nDigitError = -1"},
    {"Short time", "DigitDisplay = \"12:34\"\nDigitFormat = 1"},
    {"Long time", "DigitDisplay = \"1:23:45\"\nDigitFormat = 2"},
    {"Level bars", "DigitDisplay = \"|||||||:||\"\nDigitFormat = 4\nDigitPlaceHolders = 13\nDigitJustify = 0"},
};

// The index doubles as the DigitColor value stored in each bag, so reordering the names would put
// wrong headings over the columns.
const char* const kColours[] = {"blue", "green", "red"};

}  // namespace

void addSegPanelRows(QGridLayout* grid) {
    const int firstRow = grid->rowCount();
    // Columns 1 to 3 take the small readouts and 4 to 6 the large ones; large green, size 1 and
    // colour 1, lands in 1 + 3 + 1 = 5. The readout loop uses the same formula, so change both
    // together.
    for (int size = 0; size < 2; ++size)
        for (int colour = 0; colour < 3; ++colour)
            grid->addWidget(new QLabel(QStringLiteral("%1 %2").arg(kColours[colour], size ? "large" : "small")),
                            firstRow, 1 + size * 3 + colour);
    int row = firstRow + 1;
    for (const DemoRow& r : kRows) {
        grid->addWidget(new QLabel(QString::fromLatin1(r.label)), row, 0);
        for (int size = 0; size < 2; ++size)
            for (int colour = 0; colour < 3; ++colour) {
                // Created without a parent; adding it to the layout hands it to the widget that
                // owns the grid.
                auto* readout = new ctlhost::ControlWidget("SegPanel");
                readout->load(ctlhost::PropertyBag::fromText(std::string(r.bag) +
                                                             "\nDigitSize = " + std::to_string(size) +
                                                             "\nDigitColor = " + std::to_string(colour)));
                // With an alignment set, the layout does not stretch the readout over its cell, so
                // differences in size stay visible.
                grid->addWidget(readout, row, 1 + size * 3 + colour, Qt::AlignLeft | Qt::AlignVCenter);
            }
        ++row;
    }
}
