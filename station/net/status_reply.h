// The decode of a TCP peer's status reply: a line of text whose fixed columns carry the
// transmitter's readings, put into TxStatus exactly as serial telemetry would be.
#pragma once

#include "station/core/tx_status.h"

#include <QString>
#include <functional>
#include <string_view>

namespace txw {

// Reads the 48-character table (identifier 1-5, on air 7, frequency x100 9-13, lock 15,
// forward x10 17-20, reflected x10 22-24, temperature x10 26-28, voltage x10 30-32,
// current x10 34-36, modulation 38-40, audio left 42-44, audio right 46-48); characters beyond
// the end of `text` count as empty, which gives zero readings and clear flags. Each number is
// the number at the start of its columns. Marks the whole values (and the identifier) valid.
void decodeStatusReply(std::string_view text, TxStatus& status);

// What the station does with a reply that arrived: decodes it into `status`, has it shown by
// `show`, then appends the reply to the message log at `messageLogPath`.
void takeStatusReply(std::string_view text, TxStatus& status, const QString& messageLogPath,
                     const std::function<void()>& show);

}  // namespace txw
