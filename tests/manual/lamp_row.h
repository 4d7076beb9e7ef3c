// The lamp part of the controls demo.
#pragma once

class QGridLayout;

// Appends the lamp rows below whatever the grid already holds.
void addLampRow(QGridLayout* grid);
