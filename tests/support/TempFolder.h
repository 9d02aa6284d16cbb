#pragma once

// A test's or a benchmark's own temporary folder, removed with all it holds when the object goes, also
// when the test fails or an exception ends the run (a run killed outright leaves it to its caller:
// benchmarks run inside a folder that a watcher removes, bench/RunFolder.cpp).

#include <string>

namespace norvik::test {

class TempFolder {
public:
    // A fresh folder "<prefix>-XXXXXX" under parent (empty: the temporary folder, TMPDIR). Throws
    // std::runtime_error naming parent when it cannot be made.
    explicit TempFolder(const std::string &prefix = "norvik-test", const std::string &parent = {});
    ~TempFolder();
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    const std::string &path() const { return m_path; }
    // The path of name inside the folder.
    std::string file(const std::string &name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

} // namespace norvik::test
