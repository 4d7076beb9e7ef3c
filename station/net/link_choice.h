// The station's links to its transmitter: the serial line, a TCP peer at a fixed address, or a
// TCP peer found by its dynamic-DNS name. The polls use the two TCP links; the set command any.
#pragma once

namespace txw {

enum class Link { None, Serial, Tcp, Ddns };

}  // namespace txw
