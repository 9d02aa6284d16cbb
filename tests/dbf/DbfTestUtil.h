/*
 * Helpers for tests that treat files as raw bytes, run shell commands and show binary data as hex.
 * They share no state, and readFile gives an empty string for a file it cannot open.
 */
#pragma once

#include "support/TempFolder.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace dbftest {

inline std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeFile(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline bool fileExists(const std::string &path)
{
    return access(path.c_str(), F_OK) == 0;
}

// Runs a shell command and returns its standard output; exitCode receives the exit status.
inline std::string runCommand(const std::string &command, int *exitCode = nullptr)
{
    std::string out;
    FILE *p = popen(command.c_str(), "r");
    if (!p)
        throw std::runtime_error("popen failed");
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    // The pipe is drained first, then pclose waits for the child; a command ended by a signal has
    // no exit status and reports -1.
    int status = pclose(p);
    if (exitCode)
        *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

inline std::string hex(std::string_view bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string r;
    // unsigned char keeps bytes from 0x80 up positive, so both indexes stay within 0 to 15.
    for (unsigned char c : bytes) {
        r += digits[c >> 4];
        r += digits[c & 15];
    }
    return r;
}

} // namespace dbftest
