// Pseudo-terminal pair and its symbolic link.
#include "tools/txsim/pty_link.h"

#include "tools/txsim/failure.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace txsim {
namespace {

// Call this right after the failing call. errno is copied first because the work below may change
// it.
Failure systemFailure(const std::string& what) {
    const int number = errno;
    return Failure(number, what + ": " + std::strerror(number));
}

}  // namespace

// The link is placed last: when anything before it fails, nothing is left behind.
PtyLink::PtyLink(std::string linkPath) : link_(std::move(linkPath)) {
    // The order is fixed: openPair() sets the terminal path and descriptor that the next two steps
    // use. A throwing constructor never runs the destructor, so a link placed earlier would stay
    // behind.
    openPair();
    setLine();
    placeLink(link_, terminal_);
}

// The body runs before the members are destroyed, so the link goes while the descriptors are still
// held.
PtyLink::~PtyLink() { removeLinkTo(link_, terminal_); }

void PtyLink::openPair() {
    master_ = UniqueFd(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!master_.valid()) throw systemFailure("cannot open a pseudo-terminal");
    // The terminal side cannot be opened until it is unlocked, so this comes before the open
    // below.
    if (::grantpt(master_.get()) != 0 || ::unlockpt(master_.get()) != 0)
        throw systemFailure("cannot unlock the pseudo-terminal");
    char name[PATH_MAX];
    if (::ptsname_r(master_.get(), name, sizeof name) != 0) throw systemFailure("cannot name the pseudo-terminal");
    terminal_ = name;
    terminalFd_ = UniqueFd(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!terminalFd_.valid()) throw systemFailure("cannot open " + terminal_);
    // The current flags are read and kept, with only O_NONBLOCK added. PacedWriter relies on it to
    // get EAGAIN instead of blocking.
    if (::fcntl(master_.get(), F_SETFL, ::fcntl(master_.get(), F_GETFL) | O_NONBLOCK) != 0)
        throw systemFailure("cannot make the pseudo-terminal non-blocking");
}

// Raw bytes both ways, as on a serial cable: no echo, no line editing, no CR/LF translation.
void PtyLink::setLine() {
    termios tio{};
    if (::tcgetattr(terminalFd_.get(), &tio) != 0) throw systemFailure("cannot read the line settings of " + terminal_);
    ::cfmakeraw(&tio);
    // CSIZE is a field of several bits and must be cleared before CS8 is set. CLOCAL ignores the
    // modem control lines, and CREAD enables receiving.
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    ::cfsetispeed(&tio, B19200);
    ::cfsetospeed(&tio, B19200);
    if (::tcsetattr(terminalFd_.get(), TCSANOW, &tio) != 0) throw systemFailure("cannot set the line of " + terminal_);
}

// Asks the terminal side, where bytes written to the master queue up as input. A failed query
// counts as nothing unread.
std::size_t PtyLink::unread() const {
    int count = 0;
    if (::ioctl(terminalFd_.get(), TIOCINQ, &count) != 0) return 0;
    return static_cast<std::size_t>(count);
}

// Flushes only the terminal's input; what the station has sent the other way stays.
void PtyLink::dropUnread() { ::tcflush(terminalFd_.get(), TCIFLUSH); }

void placeLink(const std::string& link, const std::string& target) {
    if (::symlink(target.c_str(), link.c_str()) == 0) return;
    if (errno != EEXIST) throw systemFailure("cannot create link " + link);
    struct stat st {};
    // lstat looks at the link itself; stat would follow it and fail on one left pointing to a
    // terminal that is gone.
    if (::lstat(link.c_str(), &st) != 0) throw systemFailure("cannot create link " + link);
    if (!S_ISLNK(st.st_mode)) throw Failure(EEXIST, link + " exists and is not a symbolic link; not replacing it");
    // symlink() refuses to overwrite, so a file that appears in between is still not clobbered.
    if (::unlink(link.c_str()) != 0 || ::symlink(target.c_str(), link.c_str()) != 0)
        throw systemFailure("cannot replace link " + link);
}

void removeLinkTo(const std::string& link, const std::string& target) {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf);
    // readlink adds no terminating zero, so the length comes from n. It is negative when the path
    // is missing or no symbolic link, and then nothing is removed.
    if (n >= 0 && std::string(buf, static_cast<std::size_t>(n)) == target) ::unlink(link.c_str());
}

}  // namespace txsim
