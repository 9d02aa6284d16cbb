#pragma once

#include <QString>
#include <functional>

namespace norvik {

class TPosClerk;

// The permission gate's rule without its screens: a clerk holding the right confirms with their
// own clerk ID (skipped when OwnIdKnown: simple clerk mode or already confirmed), a clerk without
// it needs a manager's ID (a clerk row whose "Manager" right is set). Ask shows the masked entry
// titled "Enter Clerk ID" / "Enter Manager ID" and gives the trimmed text, setting *Cancelled when
// Escape or Cancel gave it up. What is typed is never logged. Main thread.
namespace ClerkRight {

enum class Answer {
    Granted,   // allowed (own right without asking, or a manager's ID)
    Confirmed, // the current clerk typed their own ID
    Refused,   // a wrong or blank ID
    Cancelled  // the entry was given up
};

using Ask = std::function<QString(const QString &Title, bool *Cancelled)>;

Answer Check(TPosClerk &Clerk, bool HasRight, bool OwnIdKnown, const Ask &AskId);
inline bool Allowed(Answer A) { return A == Answer::Granted || A == Answer::Confirmed; }

} // namespace ClerkRight

} // namespace norvik
