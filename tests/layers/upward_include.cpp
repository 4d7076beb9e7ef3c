// Built against the network link alone: the main window lies above it and must not be found.
#include "station/shell/form1.h"
