// The 16-byte status request.
#include "station/setpoints/status_request.h"

namespace txw {

std::string statusRequest(const InstallConstants& constants) {
    std::string request = "=vS";
    for (const std::uint8_t octet : constants.address) request += static_cast<char>(octet);
    // Port 5000 is 0x1388, so 0x13 goes out before 0x88. Prefix 3, octets 4, port 2 and tail 7
    // make 16.
    request += static_cast<char>(constants.port >> 8);
    request += static_cast<char>(constants.port & 0xFFu);
    request += "\r\n     ";
    return request;
}

}  // namespace txw
