#pragma once

#include <QApplication>

namespace norvik {

// The till's application object. An exception that leaves a slot, timer or event handler of any
// window (a setup page's save, an editor's box) ends at the event's delivery: a silent abort
// quietly, any other is logged and shown as RunGuarded does, and the till runs on. The window that
// raised it keeps its state (the record being edited stays). Main thread.
class TTillApplication : public QApplication {
    Q_OBJECT

public:
    TTillApplication(int &argc, char **argv);

    bool notify(QObject *Receiver, QEvent *Event) override;
};

} // namespace norvik
