// One writer for several readers: the same realistic frames, at the line's limit, to every
// pty it holds, from a thread of its own so the probe's event loop never delays a frame.
#pragma once

#include <QString>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace txbench {

// The frame of a transmitter on the air, number `n` of a run: the powers and the current
// flicker in their last digit, the temperature creeps, the audio levels move every frame.
// The same `n` and `seed` give the same frame.
std::string realisticFrame(unsigned n, unsigned seed);

// A pty pair; the reader opens the terminal side by its path. The writer keeps the terminal
// side open too, so a reader that closes and opens its line again never sees a hang-up.
class Line {
public:
    Line();
    ~Line();
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;
    QString path() const { return path_; }
    int master() const { return master_; }

private:
    int master_ = -1;
    int slave_ = -1;
    QString path_;
};

class LineWriter {
public:
    explicit LineWriter(std::vector<int> masters) : masters_(std::move(masters)) {}
    ~LineWriter() { stop(); }
    // Sends `frames` frames, one every 1/rate s on the monotonic clock (absolute deadlines,
    // so a late wake-up does not slow the rate), the same frame to every line.
    void start(int rate, long long frames, unsigned seed);
    void stop();
    bool finished() const { return finished_; }
    long long framesSent() const { return sent_; }
    // Frames that did not fit into a line because its reader had fallen behind.
    long long framesRefused() const { return refused_; }

private:
    std::vector<int> masters_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> finished_{false};
    std::atomic<long long> sent_{0};
    std::atomic<long long> refused_{0};
};

}  // namespace txbench
