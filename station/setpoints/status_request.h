// The status request that asks a TCP peer for the transmitter's readings: 16 bytes, "=vS",
// the four octets of the installation address, its 16-bit number high byte first, CR LF and
// five spaces. The same bytes go out with every poll.
#pragma once

#include "station/setpoints/install_constants.h"

#include <string>

namespace txw {

std::string statusRequest(const InstallConstants& constants);

}  // namespace txw
