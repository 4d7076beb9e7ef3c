// Built against the alerts alone: the journal is another subsystem and must not be found.
#include "station/journal/journal.h"
