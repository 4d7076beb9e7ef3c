// The network command splitter: connection bytes in, commands out.
#include "tools/txsim/net_splitter.h"

namespace txsim {
namespace {

// Collects connection bytes in one buffer and cuts commands off its front. An unfinished message
// stays in pending_ for the next feed, while bytes that start no message move to junk_ and are
// reported in their place between commands.
constexpr std::string_view kStatusHead = "=vS";
constexpr std::string_view kSetpointHead = "=v91";

// True when `head` could still grow into `full`.
bool isStartOf(std::string_view head, std::string_view full) { return full.starts_with(head.substr(0, full.size())); }

}  // namespace

// With only "=" or "=v" pending both heads still fit and the larger status size is returned; the
// third byte settles it.
std::size_t NetSplitter::neededForFront() const {
    const std::string_view p = pending_;
    if (isStartOf(p, kStatusHead)) return kStatusRequestSize;
    if (isStartOf(p, kSetpointHead)) return kNetworkSetpointSize;
    return 0;
}

std::vector<Command> NetSplitter::feed(std::string_view bytes) {
    std::vector<Command> out;
    pending_.append(bytes);
    while (!pending_.empty()) {
        const std::size_t need = neededForFront();
        if (need > 0 && pending_.size() < need) break;
        const std::string_view front = std::string_view(pending_).substr(0, need);
        std::optional<Command> command;
        if (const auto req = decodeStatusRequest(front))
            command = *req;
        else if (const auto setpoints = decodeNetworkSetpoints(front))
            command = *setpoints;
        if (command) {
            // Junk goes out first, so the commands keep the order of the bytes.
            flushJunk(junk_, out);
            out.push_back(std::move(*command));
            pending_.erase(0, need);
            continue;
        }
        // Not a message here: drop up to the next "=" after the first byte.
        const std::size_t next = pending_.find('=', 1);
        const std::size_t drop = next == std::string::npos ? pending_.size() : next;
        junk_.append(pending_, 0, drop);
        pending_.erase(0, drop);
    }
    flushJunk(junk_, out);
    return out;
}

std::vector<Command> NetSplitter::finish() {
    std::vector<Command> out;
    junk_.append(pending_);
    pending_.clear();
    flushJunk(junk_, out);
    return out;
}

}  // namespace txsim
