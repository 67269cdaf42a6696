// The program the recovery test kills: it edits, keeps its recovery copy,
// says "ready" and waits. Arguments: recovery folder, configuration folder,
// data file.
#include <unistd.h>

#include <cstdio>

#include "app/recovery.h"
#include "recovery_session.h"

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    kalvor::test::RecoverySession session(argv[2], argv[3]);
    session.editSequence(7);
    session.editConfiguration();
    kalvor::RecoveryKeeper keeper(argv[1]);
    keeper.update(session.s, session.clock.seconds());
    std::puts("ready");
    std::fflush(stdout);
    for (;;)
        ::pause();
}
