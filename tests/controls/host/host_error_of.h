// What a call throws, for tests that check a HostError's number and description.
#pragma once

#include <functional>
#include <optional>

#include "ctlhost/host_error.h"

namespace ctlhost::testing {

inline std::optional<HostError> hostErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const HostError& e) {
        return e;
    }
    return std::nullopt;
}

// 0 when nothing was thrown.
inline int errorNumberOf(const std::function<void()>& f) {
    auto e = hostErrorOf(f);
    return e ? e->number() : 0;
}

}  // namespace ctlhost::testing
