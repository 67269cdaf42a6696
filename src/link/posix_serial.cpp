#include "link/posix_serial.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "link/line_settings.h"

namespace kalvor {

namespace {

double now()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

speed_t standardSpeed(int baud)
{
    switch (baud) {
    case 50: return B50;
    case 75: return B75;
    case 110: return B110;
    case 134: return B134;
    case 150: return B150;
    case 200: return B200;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 1800: return B1800;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    default: return B0;
    }
}

std::string errnoText(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

// How long a line may sit without taking a byte before we call it gone.
constexpr double kStallSeconds = 2.0;

} // namespace

// Why a device would not open, for a person to act on: the device, the
// system's reason, and for a permission problem the way to get access.
std::string openFailureText(const std::string& path, int err)
{
    // The exclusive-use flag stays on a tty as long as anything keeps it
    // open, even after the program that set it was killed: what is known is
    // that it is locked, not that a program still drives it.
    if (err == EBUSY)
        return path +
            ": locked for exclusive use: another program uses it, or the program that locked it ended without "
            "releasing it (unplugging the adapter and plugging it in again clears that)";
    std::string text = path + ": " + std::strerror(err);
    if (err == EACCES || err == EPERM) {
        struct stat st {};
        const group* owner = ::stat(path.c_str(), &st) == 0 ? ::getgrgid(st.st_gid) : nullptr;
        // Joining root is no advice; serial devices normally belong to dialout.
        const std::string name = owner && std::string(owner->gr_name) != "root" ? owner->gr_name : "dialout";
        text += " (add your user to the group \"" + name + "\" that owns the device, e.g. sudo usermod -aG " + name +
            " $USER, then log in again)";
    }
    return text;
}

PosixSerialLine::PosixSerialLine(std::string devicePath) : path_(std::move(devicePath)) {}

PosixSerialLine::~PosixSerialLine()
{
    close();
}

bool PosixSerialLine::open(int, const std::string& settings, int outBufferSize, std::string* error)
{
    close();
    if (!parseLineSettings(settings)) {
        if (error)
            *error = "invalid line settings \"" + settings + "\"";
        return false;
    }
    const int fd = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = openFailureText(path_, errno);
        return false;
    }
    std::string why;
    if (!::isatty(fd)) {
        why = path_ + ": not a serial device";
    } else if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Another program drives this controller.
        why = errno == EWOULDBLOCK ? path_ + ": in use by another program" : errnoText(path_.c_str());
    } else if (::ioctl(fd, TIOCEXCL) != 0) {
        why = errnoText((path_ + ": TIOCEXCL").c_str());
    }
    if (!why.empty()) {
        ::close(fd);
        if (error)
            *error = why;
        return false;
    }
    fd_ = fd;
    failed_ = false;
    if (!apply(settings, error)) {
        close();
        return false;
    }
    ::tcflush(fd_, TCIOFLUSH);
    bufferSize_ = outBufferSize;
    return true;
}

void PosixSerialLine::close()
{
    if (fd_ < 0)
        return;
    // Let the last commands (the homing at exit) go out, but never wait on a
    // line that stopped taking bytes; drop whatever is left after that.
    int last = failed_ ? 1 : bytesWaiting();
    if (!failed_) {
        double lastMove = now();
        while (last > 0 && now() - lastMove < 0.5) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const int n = bytesWaiting();
            if (n < last)
                lastMove = now();
            last = n;
        }
    }
    // Flush only what is stuck: on a pseudo-terminal a flush would also throw
    // away what the other end has not read yet.
    if (last != 0)
        ::tcflush(fd_, TCOFLUSH);
    // The exclusive flag would otherwise outlive us on a tty others keep open.
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    fd_ = -1;
}

bool PosixSerialLine::apply(const std::string& settings, std::string* error)
{
    const auto ls = parseLineSettings(settings);
    if (!ls) {
        if (error)
            *error = "invalid line settings \"" + settings + "\"";
        return false;
    }
    termios tio{};
    if (::tcgetattr(fd_, &tio) != 0) {
        if (error)
            *error = errnoText("tcgetattr");
        return false;
    }
    ::cfmakeraw(&tio);
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    tio.c_cflag |= CLOCAL | CREAD;
    switch (ls->dataBits) {
    case 5: tio.c_cflag |= CS5; break;
    case 6: tio.c_cflag |= CS6; break;
    case 7: tio.c_cflag |= CS7; break;
    default: tio.c_cflag |= CS8; break;
    }
    if (ls->parity != 'N')
        tio.c_cflag |= PARENB | (ls->parity == 'O' ? PARODD : 0);
    if (ls->stopBits == 2)
        tio.c_cflag |= CSTOPB;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    const speed_t standard = standardSpeed(ls->baud);
    ::cfsetispeed(&tio, standard != B0 ? standard : B38400);
    ::cfsetospeed(&tio, standard != B0 ? standard : B38400);
    if (::tcsetattr(fd_, TCSANOW, &tio) != 0) {
        if (error)
            *error = errnoText("tcsetattr");
        return false;
    }
    if (standard == B0 && !setTtyBaud(fd_, ls->baud)) {
        if (error)
            *error = path_ + ": rate " + std::to_string(ls->baud) + " not supported";
        return false;
    }
    baud_ = ls->baud;
    settings_ = settings;
    return true;
}

bool PosixSerialLine::setSettings(const std::string& settings)
{
    if (!parseLineSettings(settings))
        return false;
    if (fd_ < 0) {
        settings_ = settings;
        return true;
    }
    return !failed_ && apply(settings, nullptr);
}

bool PosixSerialLine::write(std::string_view bytes)
{
    if (fd_ < 0 || failed_)
        return false;
    // Writes are small and paced, so the driver normally takes them at once.
    // When its queue is full we keep offering the rest: a line that takes
    // even one byte now and then is moving; only one that takes nothing for
    // kStallSeconds is gone. (A pseudo-terminal may not report room through
    // poll until much has drained, so poll alone is not trusted.)
    double lastTaken = now();
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            lastTaken = now();
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (now() - lastTaken > kStallSeconds)
                break;
            pollfd p{fd_, POLLOUT, 0};
            const int r = ::poll(&p, 1, 5);
            if (r > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)))
                break;
            continue;
        }
        break;
    }
    if (done < bytes.size()) {
        failed_ = true;
        return false;
    }
    return true;
}

int PosixSerialLine::bytesWaiting()
{
    if (fd_ < 0)
        return 0;
    if (failed_)
        return -1;
    int n = 0;
    if (::ioctl(fd_, TIOCOUTQ, &n) != 0) {
        failed_ = true;
        return -1;
    }
    return n;
}

bool PosixSerialLine::drain()
{
    if (fd_ < 0 || failed_)
        return false;
    // Watch the queue fall first, so a line that stopped moving is noticed;
    // tcdrain then waits out what sits in the adapter itself.
    int last = bytesWaiting();
    double lastMove = now();
    while (last > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const int n = bytesWaiting();
        if (n < 0)
            return false;
        if (n < last)
            lastMove = now();
        else if (now() - lastMove > kStallSeconds) {
            failed_ = true;
            return false;
        }
        last = n;
    }
    while (::tcdrain(fd_) != 0) {
        if (errno != EINTR) {
            failed_ = true;
            return false;
        }
    }
    return true;
}

} // namespace kalvor
