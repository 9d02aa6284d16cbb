/*
 * Wraps Qt's event delivery in RunGuarded.
 */
#include "TillApplication.h"

#include "till/screen/prompts/RunGuarded.h"

namespace norvik {

TTillApplication::TTillApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool TTillApplication::notify(QObject *Receiver, QEvent *Event)
{
    // Stays false if delivery throws, so the event then counts as not handled.
    bool handled = false;
    RunGuarded("Event", [&] { handled = QApplication::notify(Receiver, Event); });
    return handled;
}

} // namespace norvik
