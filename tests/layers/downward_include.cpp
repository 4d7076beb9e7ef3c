// Built against the network link alone: the core lies below it and is found.
#include "station/core/tx_status.h"
#include "station/net/network_link.h"

txw::TxStatus probeStatus;
