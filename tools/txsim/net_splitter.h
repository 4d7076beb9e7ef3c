// Cuts the byte stream of one network connection into the station's commands: the status request
// ("=vS", 16 bytes) and the network set-point frame ("=v91", 13 bytes). Both begin with "=v", so
// bytes before the next "=" that make neither are junk; a message that may still be completing
// waits for more bytes.
#pragma once

#include "tools/txsim/protocol.h"

#include <string>
#include <string_view>
#include <vector>

namespace txsim {

class NetSplitter {
public:
    std::vector<Command> feed(std::string_view bytes);
    // The connection ended: whatever waits is junk.
    std::vector<Command> finish();

private:
    // How many pending bytes the message at the front needs; 0 when it cannot be one.
    std::size_t neededForFront() const;

    std::string pending_;
    std::string junk_;
};

}  // namespace txsim
