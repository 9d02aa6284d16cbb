#pragma once

#include <QByteArray>
#include <atomic>
#include <functional>
#include <mutex>

namespace norvik {

// Named re-entrancy guard for click handlers: a click while the action runs is dropped.
//     if (section.Locked("Total")) return;
//     section.Lock("Total"); ... section.Unlock("Total");   (Unlock on every path)
// Lock waits for another thread that holds the section; the holding thread may take it again.
class TLockSection {
public:
    enum class TraceKind { Start, Stop };
    // Receives the trace lines (the event hub installs it); none by default.
    using TraceHook = std::function<void(TraceKind kind, const QByteArray &text)>;
    static void SetTraceHook(TraceHook hook);

    TLockSection() = default;
    TLockSection(const TLockSection &) = delete;
    TLockSection &operator=(const TLockSection &) = delete;

    // The name only labels the trace lines.
    bool Locked(const QByteArray &name) const;
    void Lock(const QByteArray &name);
    void Unlock(const QByteArray &name);

    int Count() const { return m_count.load(); }

private:
    std::recursive_mutex m_mutex;
    std::atomic<int> m_count{0};
};

// Lock in the constructor, Unlock in the destructor.
class TLockSectionGuard {
public:
    TLockSectionGuard(TLockSection &section, const QByteArray &name)
        : m_section(section), m_name(name) { m_section.Lock(m_name); }
    ~TLockSectionGuard() { m_section.Unlock(m_name); }
    TLockSectionGuard(const TLockSectionGuard &) = delete;
    TLockSectionGuard &operator=(const TLockSectionGuard &) = delete;

private:
    TLockSection &m_section;
    QByteArray m_name;
};

} // namespace norvik
