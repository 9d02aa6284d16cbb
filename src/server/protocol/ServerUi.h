#pragma once

#include <QByteArray>
#include <QList>
#include <functional>
#include <memory>

namespace norvik {

// What the server's non-visual code asks of the server window. The window sets the hooks before the
// listeners go online; an unset hook means there is no window (headless). Except windowVisible, the
// hooks run in the main thread: callers on other threads reach them through queued calls only.
struct TServerUiHooks {
    std::function<bool()> windowVisible;                          // any thread
    std::function<void(const QList<QByteArray> &)> showRequest;   // upper log
    std::function<void(const QList<QByteArray> &)> showReply;     // lower log
    std::function<void()> clearLowerLog;
    std::function<void(const QByteArray &)> addLowerLog;
    // A progress text: "+" replaces the last line of the lower log; the splash screen while it exists.
    std::function<void(const QByteArray &)> progress;
    // A message box (text, caption); only ever called in the main thread.
    std::function<void(const QByteArray &, const QByteArray &)> messageBox;
};

void SetServerUiHooks(TServerUiHooks hooks);
TServerUiHooks ServerUiHooks();
// The hooks as set, shared rather than copied (every request looks at them).
std::shared_ptr<const TServerUiHooks> SharedServerUiHooks();
bool ServerWindowVisible();

// Queues fn for the main thread's event loop and returns at once; without a running application
// object fn runs in the calling thread.
void RunInMainThread(std::function<void()> fn);
bool InMainThread();

// A message box from main-thread code; from other threads (and without a window) the text goes to the
// status log instead, since a modal box there could hold a lock the main thread waits for.
void ServerMessage(const QByteArray &text, const QByteArray &caption);

} // namespace norvik
