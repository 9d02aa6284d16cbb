#pragma once

#include <QPointer>
#include <QWidget>

class QProgressBar;

namespace norvik {

// A small stay-on-top window, centred, whose one progress bar the sales form drives.
class TfProgress : public QWidget {
public:
    explicit TfProgress(QWidget *parent = nullptr);

    QProgressBar *P;
};

// The long-lived progress window, once the start-up made it.

} // namespace norvik
