// Compiled into every benchmark (norvik_bench): before main the run gets a folder of its own under the
// temporary folder (TMPDIR), and TMPDIR names it, so that every temporary folder the benchmark and the
// programs it starts make lies in it. The folder is removed with all it holds when the run ends: by
// the destructor below when main returns or exit is called, and by a watcher process (an interrupt,
// SIGTERM, a kill or a crash ends the run without destructors).

#include "core/Folders.h"
#include "support/TempFolder.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

namespace {

class RunFolder {
public:
    RunFolder()
    {
        try {
            m_folder = std::make_unique<norvik::test::TempFolder>(program_invocation_short_name);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "no run folder: %s\n", e.what());
            return;
        }
        ::setenv("TMPDIR", m_folder->path().c_str(), 1);
        norvik::Folders::removeWhenThisProcessEnds(QFile::decodeName(m_folder->path().c_str()));
    }

private:
    std::unique_ptr<norvik::test::TempFolder> m_folder;
};

const RunFolder runFolder;

} // namespace
