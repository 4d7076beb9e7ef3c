// The readout part of the controls demo.
#pragma once

class QGridLayout;

// One row per format (and the frame, error and justification variants), one
// column per colour and size. Needs the SegPanel library loaded into the registry.
void addSegPanelRows(QGridLayout* grid);
