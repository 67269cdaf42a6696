/*
 * Opens a serial device as a BoardPort and supplies the byte reads and writes the session code
 * uses. open sets the line to raw mode at the chosen speed under an exclusive flock, then drops
 * whatever arrived while the board settled. write and read work on a non-blocking descriptor and
 * use poll to wait. probeDevice combines open and probeBoard with shorter timing for a quick
 * one-line report.
 */
#include "board/posix_board_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <thread>

namespace kalvor::board {

PosixBoardPort::~PosixBoardPort()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool PosixBoardPort::open(const std::string& device, int baud, int settleMs, std::string* error)
{
    auto failed = [&](const std::string& what) {
        if (error)
            *error = device + ": " + what + ": " + std::strerror(errno);
        // failed closes fd_ and sets it to -1, so the destructor does not close it a second time.
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
        return false;
    };
    if (baud != 2400 && baud != 9600) {
        if (error)
            *error = "the board runs at 2400 or 9600 baud, not " + std::to_string(baud);
        return false;
    }
    fd_ = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0)
        return failed("cannot open");
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        // flock's own errno is replaced so the message reads as busy.
        errno = EBUSY;
        return failed("in use by another program");
    }
    termios t{};
    if (::tcgetattr(fd_, &t) != 0)
        return failed("not a serial line");
    ::cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    // cfmakeraw sets 8 data bits, and clearing these gives one stop bit, no parity and no hardware
    // flow control. CLOCAL ignores the modem lines and CREAD turns on receiving.
    t.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | CRTSCTS);
    const speed_t speed = baud == 2400 ? B2400 : B9600;
    ::cfsetispeed(&t, speed);
    ::cfsetospeed(&t, speed);
    if (::tcsetattr(fd_, TCSANOW, &t) != 0)
        return failed("cannot set the line");
    if (settleMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
    ::tcflush(fd_, TCIFLUSH);
    return true;
}

bool PosixBoardPort::write(const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{fd_, POLLOUT, 0};
            if (::poll(&p, 1, 2000) <= 0)
                return false;
        } else if (n < 0 && errno != EINTR) {
            return false;
        }
    }
    return true;
}

int PosixBoardPort::read(char* buffer, std::size_t size, int timeoutMs)
{
    pollfd p{fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, timeoutMs);
    if (ready < 0)
        return errno == EINTR ? 0 : -1;
    if (ready == 0)
        return 0;
    const ssize_t n = ::read(fd_, buffer, size);
    if (n < 0)
        return errno == EAGAIN || errno == EINTR ? 0 : -1;
    // A zero-byte read with a hang-up or error flag means the device is gone.
    return n == 0 && (p.revents & (POLLHUP | POLLERR)) ? -1 : static_cast<int>(n);
}

std::string probeDevice(const std::string& device, int baud, int settleMs)
{
    PosixBoardPort port;
    std::string why;
    if (!port.open(device, baud, settleMs, &why))
        return why;
    SessionTiming timing;
    // With 300 ms and two sends, a silent device costs about 600 ms after settleMs.
    timing.answerMs = 300;
    timing.tries = 2;
    const auto info = probeBoard(port, &why, timing);
    return info ? describe(*info) : why;
}

} // namespace kalvor::board
