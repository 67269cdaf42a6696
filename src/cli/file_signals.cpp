#include "cli/file_signals.h"

#include <csignal>
#include <unistd.h>

#include "storage/temporary_files.h"

namespace kalvor {

namespace {

void onStop(int sig)
{
    // Files being put in place: the signal comes again once they are.
    if (!removeTemporaryFilesOnStop(sig))
        return;
    static const char kStopped[] = "\nStopped.\n";
    const ssize_t shown = ::write(STDERR_FILENO, kStopped, sizeof kStopped - 1);
    (void)shown;
    ::_exit(128 + sig);
}

} // namespace

void cleanUpFilesOnStop()
{
    struct sigaction sa {};
    sa.sa_handler = onStop;
    sigemptyset(&sa.sa_mask);
    // The other stop signals wait while one is handled.
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&sa.sa_mask, sig);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        // A signal ignored from the start stays ignored: nohup's SIGHUP, or
        // Ctrl+C for a job a shell started in the background.
        struct sigaction before {};
        if (::sigaction(sig, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            continue;
        ::sigaction(sig, &sa, nullptr);
    }
    std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace kalvor
