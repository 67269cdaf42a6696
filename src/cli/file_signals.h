#pragma once
// Signals around the commands that write files (export, plot).
namespace kalvor {

// Ctrl+C, SIGTERM and SIGHUP remove the temporary files of a write in
// progress and end the program with 128 + the signal; a pair of files being
// put in place is finished first, so it is never left half new. A signal
// ignored when the program started (nohup) stays ignored. SIGXFSZ is
// ignored, so that a file over the size limit (ulimit -f) fails its write
// with "file too large" and is cleaned up instead of killing the program.
void cleanUpFilesOnStop();

} // namespace kalvor
