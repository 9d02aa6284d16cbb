/*
 * A recursive mutex paired with a count of the levels held, which lets Locked answer without
 * blocking. The count changes only while the mutex is held, and each Lock needs its own Unlock on
 * the same thread. Trace lines go to one hook shared by all sections.
 */
#include "LockSection.h"

#include "Exceptions.h"

namespace norvik {

namespace {

std::mutex hookMutex;
TLockSection::TraceHook traceHook;

void trace(TLockSection::TraceKind kind, const QByteArray &text)
{
    // Calling a copy outside hookMutex lets the hook use a TLockSection or replace itself without
    // a deadlock.
    TLockSection::TraceHook hook;
    {
        std::lock_guard lock(hookMutex);
        hook = traceHook;
    }
    if (hook)
        hook(kind, text);
}

} // namespace

void TLockSection::SetTraceHook(TraceHook hook)
{
    std::lock_guard lock(hookMutex);
    traceHook = std::move(hook);
}

bool TLockSection::Locked(const QByteArray &name) const
{
    trace(TraceKind::Start, "LockSection.Locked:" + name);
    bool held = m_count.load() > 0;
    trace(TraceKind::Stop, "LockSection.Locked:" + name + (held ? " result:TRUE***" : " result:FALSE"));
    return held;
}

void TLockSection::Lock(const QByteArray &name)
{
    trace(TraceKind::Start, "LockSection.Lock:" + name);
    trace(TraceKind::Start, "EnterCriticalSection");
    m_mutex.lock();
    // Counted only once the mutex is owned, so waiting threads do not show in Count.
    ++m_count;
    trace(TraceKind::Stop, "EnterCriticalSection");
    trace(TraceKind::Stop, "LockSection.Lock:" + name);
}

void TLockSection::Unlock(const QByteArray &name)
{
    trace(TraceKind::Start, "LockCsection.Unlock:" + name);
    // Checked first because unlocking a std::recursive_mutex that the thread does not own is
    // undefined behaviour.
    if (m_count.load() <= 0)
        throw AssertionFailure("LockSection", "Unlock of a free section " + name.toStdString());
    --m_count;
    m_mutex.unlock();
    trace(TraceKind::Stop, "LockCsection.Unlock:" + name);
}

} // namespace norvik
