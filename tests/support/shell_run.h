#pragma once
// Runs a shell command line as a user would and collects what it prints.
#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace kalvor::test {

struct ShellResult {
    int code; // the exit status, -1 when the process did not exit normally
    std::string out;
};

inline ShellResult runShell(const std::string& commandLine)
{
    FILE* p = ::popen(commandLine.c_str(), "r");
    std::string out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    const int status = ::pclose(p);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

} // namespace kalvor::test
