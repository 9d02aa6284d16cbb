#pragma once

#include <stdexcept>

namespace norvik {

// A part an object can do without (a till without frequent shoppers, offers or touch menus): given
// (a reference to it) or not given. The steps that need it test it and are left out, and the
// entries that offer them are hidden; asking for the part while it is not given (operator*,
// operator->) is a programming error: std::logic_error. Copies refer to the same part.
template <class T> class OptionalPart {
public:
    // Not given.
    constexpr OptionalPart() noexcept = default;
    constexpr OptionalPart(T &Part) noexcept : m_part(&Part) {}
    // Given when Part is not null: the bridge from code that still hands pointers.
    static constexpr OptionalPart Of(T *Part) noexcept { return Part ? OptionalPart(*Part) : OptionalPart(); }

    constexpr explicit operator bool() const noexcept { return m_part != nullptr; }
    constexpr T &operator*() const { return given(); }
    constexpr T *operator->() const { return &given(); }
    // The part, null when not given.
    constexpr T *Get() const noexcept { return m_part; }

private:
    constexpr T &given() const
    {
        if (!m_part)
            throw std::logic_error("a part not given was asked for");
        return *m_part;
    }

    T *m_part = nullptr;
};

} // namespace norvik
