#pragma once

#include "server/spool/SrvPrinter.h"

#include <QDialog>
#include <QPixmap>
#include <array>
#include <vector>

class QListWidget;

namespace norvik {

// The spooler's status window "Print Job Status": one owner-drawn row of 60 pixels per printer and the
// list of queued jobs. Made at start-up, shown modally from the server window's File menu; repaints
// when the spooler changes while it is visible.
class TfSrvPrinter : public QDialog {
    Q_OBJECT
public:
    // What one printer row shows.
    struct RowText {
        QString description; // bold and underlined
        QString summary;     // "(PRN)  -> 1 Job"
        int picture = 0;     // 0 ready, 1 printing, 2 offline or waiting, 3 error, 4 no status
        QString state;       // "Ready to Print", ...
        QString location;    // "Store: 001 - Terminal: 002"; empty for S printers
        QString redirection; // "Redirect to : K2", ...
        QString lastPoll;    // "Last Poll: 10:21:05"; empty for INIT, OFF and S printers
    };

    static constexpr int RowHeight = 60;

    explicit TfSrvPrinter(TSrvPrinter &spooler, QWidget *parent = nullptr);
    ~TfSrvPrinter() override;

    static RowText Row(const TSrvPrinter::Printer &p);
    // Takes the spooler's current printers and jobs (main thread).
    void refresh();

    const std::vector<TSrvPrinter::Printer> &printers() const { return m_printers; }
    const QPixmap &picture(int i) const { return m_pictures[size_t(i)]; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    TSrvPrinter &m_spooler;
    std::vector<TSrvPrinter::Printer> m_printers;
    std::array<QPixmap, 5> m_pictures;
    QListWidget *PrettyStatus;
    QListWidget *PrintList;
};

} // namespace norvik
