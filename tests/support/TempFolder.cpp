/*
 * Makes a uniquely named folder and deletes its whole tree on destruction.
 */
#include "TempFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace norvik::test {

TempFolder::TempFolder(const std::string &prefix, const std::string &parent)
{
    std::error_code error;
    const std::string under =
        parent.empty() ? std::filesystem::temp_directory_path(error).string() : parent;
    // mkdtemp replaces the X characters in place, so name holds the real path only after the call.
    std::string name = under + "/" + prefix + "-XXXXXX";
    if (error || !::mkdtemp(name.data()))
        throw std::runtime_error("cannot make a folder under " + under + ": " + std::strerror(errno));
    m_path = name;
}

TempFolder::~TempFolder()
{
    // Taking the error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

} // namespace norvik::test
