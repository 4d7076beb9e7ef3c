/* The floor of the side-by-side comparison: the least a reader of the transmitter's line can
 * do. It waits for its line in poll, reads what came, collects a CR LF ended line, decodes a
 * 24-byte frame, formats the same 13-line record as the station's status log and puts it in
 * place of the old one by a temporary file and a rename: six system calls a frame.
 *   txfloor LINE RECORD
 * It ends when the line hangs up or on SIGTERM. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

enum { kFrameLength = 24, kLineBound = 256 };

struct readings {
    char id[8], freq[16], forward[16], reflect[16], temp[16], volt[16], current[16], mod[8];
    int on_air, locked;
};

static unsigned pair(const unsigned char* f, int at) { return f[at] * 256u + f[at + 1]; }

/* A whole raw value shown with one or two places by placing the point. */
static void with_point(char* out, size_t size, unsigned raw, int decimals) {
    const unsigned scale = decimals == 2 ? 100u : 10u;
    snprintf(out, size, "%u.%0*u", raw / scale, decimals, raw % scale);
}

/* The signed fields only carry 0..32767: a high byte of 128 or more leaves the field as it was. */
static void decode(const unsigned char* f, struct readings* r) {
    if (f[0] < 128) snprintf(r->id, sizeof r->id, "%05u", pair(f, 0));
    r->on_air = f[2] == 1;
    if (f[3] < 128) with_point(r->freq, sizeof r->freq, pair(f, 3), 2);
    r->locked = f[5] == 1;
    with_point(r->forward, sizeof r->forward, pair(f, 6), 1);
    with_point(r->reflect, sizeof r->reflect, pair(f, 8), 1);
    if (f[10] < 128) with_point(r->temp, sizeof r->temp, pair(f, 10), 1);
    with_point(r->volt, sizeof r->volt, pair(f, 12), 1);
    with_point(r->current, sizeof r->current, pair(f, 14), 1);
    if (f[16] < 128) snprintf(r->mod, sizeof r->mod, "%u", pair(f, 16));
}

static int format_record(char* out, size_t size, const struct readings* r, time_t now) {
    struct tm local;
    char stamp[32];
    localtime_r(&now, &local);
    strftime(stamp, sizeof stamp, "%d/%m/%Y %H:%M:%S", &local);
    return snprintf(out, size,
                    "Update Time\t%s\r\nID          \t%s\r\nPower       \tON\r\n"
                    "Frequency   \t%s Mhz\r\nON-Air      \t%s\r\nFreq Status \t%s\r\n"
                    "Forward     \t%s W\r\nReflect     \t%s W\r\nTemperature \t%s C.\r\n"
                    "Voltage    \t%s V\r\nCurrent    \t%s A\r\nMod        \t%s W\r\n\r\n",
                    stamp, r->id, r->freq, r->on_air ? "Yes" : "No", r->locked ? "Lock" : "Unlock", r->forward,
                    r->reflect, r->temp, r->volt, r->current, r->mod);
}

static int write_all(int fd, const char* bytes, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return -1;
        bytes += n;
        size -= (size_t)n;
    }
    return 0;
}

static void replace_record(const char* path, const char* temporary, const char* record, size_t size) {
    const int fd = open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        fprintf(stderr, "txfloor: cannot open %s: %s\n", temporary, strerror(errno));
        return;
    }
    const int written = write_all(fd, record, size);
    if (close(fd) != 0 || written != 0 || rename(temporary, path) != 0) {
        fprintf(stderr, "txfloor: cannot replace %s: %s\n", path, strerror(errno));
        unlink(temporary);
    }
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: txfloor LINE RECORD\n");
        return 2;
    }
    const int line = open(argv[1], O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (line < 0) {
        fprintf(stderr, "txfloor: cannot open %s: %s\n", argv[1], strerror(errno));
        return 1;
    }
    struct termios raw;
    if (tcgetattr(line, &raw) == 0) {
        cfmakeraw(&raw);
        cfsetspeed(&raw, B19200);
        tcsetattr(line, TCSANOW, &raw);
    }
    char temporary[4096];
    if (snprintf(temporary, sizeof temporary, "%s.tmp", argv[2]) >= (int)sizeof temporary) {
        fprintf(stderr, "txfloor: record path too long\n");
        return 2;
    }
    struct readings r;
    memset(&r, 0, sizeof r);
    unsigned char buffer[kLineBound];
    size_t filled = 0;
    int overlong = 0;
    for (;;) {
        struct pollfd p = {line, POLLIN, 0};
        if (poll(&p, 1, -1) < 0) {
            if (errno == EINTR) continue;
            return 1;
        }
        unsigned char chunk[kLineBound];
        const ssize_t n = read(line, chunk, sizeof chunk);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) return 0; /* the line hung up */
        /* As the station reads its line: what came is added to the line, and the line is
         * looked at when it ends in CR LF; only a line of exactly one frame is decoded. */
        if (overlong || filled + (size_t)n > sizeof buffer) {
            overlong = 1; /* only whether it ends in CR LF still matters */
            buffer[0] = n >= 2 ? chunk[n - 2] : buffer[filled > 0 ? filled - 1 : 0];
            buffer[1] = chunk[n - 1];
            filled = 2;
        } else {
            memcpy(buffer + filled, chunk, (size_t)n);
            filled += (size_t)n;
        }
        if (filled < 2 || buffer[filled - 2] != '\r' || buffer[filled - 1] != '\n') continue;
        if (!overlong && filled == kFrameLength) {
            decode(buffer, &r);
            char record[1024];
            const int size = format_record(record, sizeof record, &r, time(NULL));
            if (size > 0 && (size_t)size < sizeof record) replace_record(argv[2], temporary, record, (size_t)size);
        }
        filled = 0;
        overlong = 0;
    }
}
