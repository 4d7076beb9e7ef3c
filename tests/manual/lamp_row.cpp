// Lamps for the demo window. The lamp engineer fills this in (every colour dark,
// lit and blinking, in a few sizes); until then the demo shows the readouts only.
#include "lamp_row.h"

void addLampRow(QGridLayout*) {}
