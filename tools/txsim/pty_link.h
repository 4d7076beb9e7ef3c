// The transmitter's end of the serial cable: a pseudo-terminal pair whose terminal side looks to
// the station like a serial port (19200 bit/s, 8N1, raw), reachable under a path of the user's
// choice by a symbolic link. The simulator talks on the other side.
#pragma once

#include "tools/txsim/unique_fd.h"

#include <cstddef>
#include <string>

namespace txsim {

class PtyLink {
public:
    // Throws Failure when the pair cannot be made or the link cannot be placed.
    explicit PtyLink(std::string linkPath);
    ~PtyLink();
    PtyLink(const PtyLink&) = delete;
    PtyLink& operator=(const PtyLink&) = delete;

    // The simulator's side, non-blocking.
    int masterFd() const { return master_.get(); }
    const std::string& terminalPath() const { return terminal_; }
    const std::string& linkPath() const { return link_; }

    // Bytes written to the line that the station has not read yet.
    std::size_t unread() const;
    // Throws away what the station has not read.
    void dropUnread();

private:
    void openPair();
    void setLine();

    std::string link_;
    std::string terminal_;
    UniqueFd master_;
    // Held open so that the line stays up while the station closes and reopens its port.
    UniqueFd terminalFd_;
};

// Makes `link` a symbolic link to `target`. An existing symbolic link is replaced; anything else
// at that path is left alone and refused. Throws Failure.
void placeLink(const std::string& link, const std::string& target);
// Removes `link` if it is still a symbolic link to `target` (someone may have put another there).
void removeLinkTo(const std::string& link, const std::string& target);

}  // namespace txsim
