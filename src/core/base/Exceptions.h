#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace norvik {

// A broken rule of the program itself. Thrown in every build type; never assert().
class AssertionFailure : public std::logic_error {
public:
    explicit AssertionFailure(const std::string &module, const std::string &text = "Assertion failure")
        : std::logic_error(text + " (" + module + ")"), m_module(module), m_text(text) {}
    const std::string &module() const { return m_module; }
    const std::string &text() const { return m_text; }

private:
    std::string m_module;
    std::string m_text;
};

// *object. A part that was never handed its collaborator is a broken rule: an AssertionFailure of
// module, "<user> without <what>".
template <class T> T &Wired(T *object, const std::string &module, const std::string &user, const char *what)
{
    if (!object)
        throw AssertionFailure(module, user + " without " + what);
    return *object;
}

// The user's action is abandoned without a further message; handlers of user actions swallow it.
// The reason, when given, says why (what the box already shown told the user).
class SilentAbort : public std::exception {
public:
    SilentAbort() = default;
    explicit SilentAbort(std::string reason) : m_reason(std::move(reason)) {}
    const char *what() const noexcept override
    {
        return m_reason.empty() ? "Operation aborted" : m_reason.c_str();
    }

private:
    std::string m_reason;
};

// A text that is not a valid number, date or value of the expected kind.
class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file name that would leave its folder or cannot name a file.
class FileNameError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace norvik
