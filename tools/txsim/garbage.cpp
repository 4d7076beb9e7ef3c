// Planning the garbage scenario's writes.
#include "tools/txsim/garbage.h"

#include <algorithm>

namespace txsim {
namespace {

constexpr std::string_view kCRLF = "\r\n";

int pick(std::mt19937& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

// The end of a frame, as a receiver sees it when it starts listening mid-frame.
std::string frameTail(std::string_view frame, std::mt19937& rng) {
    return std::string(frame.substr(pick(rng, 1, static_cast<int>(frame.size()) - 2)));
}

// The start of a frame cut short by a glitch, and the line ended early.
std::string frameHead(std::string_view frame, std::mt19937& rng) {
    return std::string(frame.substr(0, pick(rng, 1, static_cast<int>(frame.size()) - 3))) + std::string(kCRLF);
}

// Noise of a length no frame has. Byte 10 is left out so that CR LF can only come at the end.
std::string noiseLine(std::size_t frameSize, std::mt19937& rng) {
    int length = pick(rng, 0, 2 * static_cast<int>(frameSize));
    if (length == static_cast<int>(frameSize) - 2) ++length;
    std::string line;
    for (int i = 0; i < length; ++i) line.push_back(static_cast<char>(pick(rng, 11, 255 + 10) % 256));
    return line + std::string(kCRLF);
}

// The frame in two to four reads. No read but the last may end in CR LF, or the receiver would
// take the line as ended there.
std::vector<std::string> splitFrame(std::string_view frame, std::mt19937& rng) {
    std::vector<std::size_t> cuts;
    const int wanted = pick(rng, 1, 3);
    while (static_cast<int>(cuts.size()) < wanted) {
        const auto cut = static_cast<std::size_t>(pick(rng, 1, static_cast<int>(frame.size()) - 1));
        const bool endsLine = cut >= 2 && frame.substr(cut - 2, 2) == kCRLF;
        if (!endsLine && std::find(cuts.begin(), cuts.end(), cut) == cuts.end()) cuts.push_back(cut);
    }
    std::sort(cuts.begin(), cuts.end());
    std::vector<std::string> pieces;
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
        pieces.emplace_back(frame.substr(from, cut - from));
        from = cut;
    }
    pieces.emplace_back(frame.substr(from));
    return pieces;
}

}  // namespace

std::vector<Chunk> garbageBurst(std::string_view frame, std::mt19937& rng, int gapMs) {
    std::vector<std::string> writes;
    switch (pick(rng, 0, 3)) {
    case 1:
        writes.push_back(frameTail(frame, rng));
        break;
    case 2:
        writes.push_back(frameHead(frame, rng));
        break;
    case 3:
        writes.push_back(noiseLine(frame.size(), rng));
        break;
    default:
        break;
    }
    if (pick(rng, 0, 1) == 0) {
        writes.emplace_back(frame);
    } else {
        for (auto& piece : splitFrame(frame, rng)) writes.push_back(std::move(piece));
    }
    std::vector<Chunk> chunks;
    for (auto& bytes : writes) chunks.push_back({chunks.empty() ? 0 : gapMs, std::move(bytes)});
    return chunks;
}

}  // namespace txsim
