#pragma once

#include "core/base/Prompter.h"

#include <QObject>

namespace norvik {

class ServerMain;

// The server without a display. Every box of the message routines goes to the status log and to
// stderr, and a question takes the answer that changes nothing (No, Cancel), which is logged too.
// Splash texts and changes of the online status go to the status log; there is no folder dialog.
class HeadlessFront : public QObject, public Prompter {
    Q_OBJECT
public:
    explicit HeadlessFront(ServerMain &server, QObject *parent = nullptr);
    ~HeadlessFront() override;

    // Splash texts are logged until the start-up is over.
    void setStarting(bool starting) { m_starting = starting; }

    int ask(MsgKind kind, const QString &text, const QString &caption) override;
    void showWait(const QString &text, const QString &caption) override;
    void hideWait() override {}

    // One line to the status log and to stderr.
    static void report(const QString &line);

private:
    bool m_starting = true;
    Prompter *m_previous = nullptr;
};

} // namespace norvik
