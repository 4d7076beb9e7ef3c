// The transmitter's end of a serial line: a pseudo-terminal whose device end the station opens
// as its port, while the test writes the frames to and reads the commands from the other end.
#pragma once

#include <QString>
#include <string>

namespace txwtest {

class PtyPair {
public:
    // A raw line (no echo, no line editing) until the station sets its own; throws when the
    // system has no pty to give.
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    // The device the station opens.
    QString slavePath() const { return slavePath_; }
    // Writes every byte, waiting while the line is full; throws when the line is gone.
    void write(const std::string& bytes) const;
    // What the station has sent, waiting up to waitMs for the first byte.
    std::string readAvailable(int waitMs = 0) const;

private:
    int master_ = -1;
    int slave_ = -1;
    QString slavePath_;
};

// The worked example frame: 08001, on air, 87.50 MHz, unlocked, 5000.0 W forward, ...
std::string workedFrame();

}  // namespace txwtest
