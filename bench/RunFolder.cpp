// Compiled into every benchmark (norvik_bench): before main the run gets a folder of its own under the
// temporary folder (TMPDIR), and TMPDIR names it, so that every temporary folder the benchmark and the
// programs it starts make lies in it. The folder is removed with all it holds when the run ends: by
// the destructor below when main returns or exit is called, and by a watcher process (an interrupt,
// SIGTERM, a kill or a crash ends the run without destructors).

#include "core/Folders.h"

#include <QFile>
#include <QString>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

class RunFolder {
public:
    RunFolder()
    {
        const std::string under = std::filesystem::temp_directory_path(m_error).string();
        std::string name = under + "/" + program_invocation_short_name + "-XXXXXX";
        if (m_error || !::mkdtemp(name.data())) {
            std::fprintf(stderr, "no run folder under %s: %s\n", under.c_str(), std::strerror(errno));
            return;
        }
        m_path = name;
        ::setenv("TMPDIR", m_path.c_str(), 1);
        norvik::Folders::removeWhenThisProcessEnds(QFile::decodeName(m_path.c_str()));
    }
    ~RunFolder()
    {
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, m_error);
    }
    RunFolder(const RunFolder &) = delete;
    RunFolder &operator=(const RunFolder &) = delete;

private:
    std::error_code m_error;
    std::string m_path;
};

const RunFolder runFolder;

} // namespace
