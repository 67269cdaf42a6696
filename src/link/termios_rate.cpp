// Kept apart: the kernel's termios2 header cannot share a file with <termios.h>.
#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace kalvor {

bool setTtyBaud(int fd, int baud)
{
    struct termios2 tio {};
    if (ioctl(fd, TCGETS2, &tio) != 0)
        return false;
    tio.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
    tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    tio.c_ispeed = static_cast<speed_t>(baud);
    tio.c_ospeed = static_cast<speed_t>(baud);
    if (ioctl(fd, TCSETS2, &tio) != 0)
        return false;
    struct termios2 check {};
    if (ioctl(fd, TCGETS2, &check) != 0)
        return false;
    // Drivers round to what their clock can make; take anything within 3 %.
    const double got = check.c_ospeed;
    return got > baud * 0.97 && got < baud * 1.03;
}

} // namespace kalvor
