#pragma once

#include "till/print/printer/StatusGrid.h"

#include <QAbstractListModel>
#include <QDialog>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QTimer>

#include <functional>

class QListView;
class QPushButton;

namespace norvik {

class TPosPrinter;

// The rows of the status window: exactly the printers of the last fill (8 cells each, as
// TPosPrinter::FillStatusGrid gives them). Display and accessible text: description and state text.
class TPrinterStatusModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { CellsRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // Takes the grid's rows: rows past the new count go, the others change in place.
    void SetRows(const TTextGrid &Grid);
    QStringList Cells(int Row) const { return m_rows.value(Row); }
    const QList<QStringList> &Rows() const { return m_rows; }

private:
    QList<QStringList> m_rows;
};

// What a printer row shows: the description, the job count and the state's lines of text (one, or
// two for "ERROR"), with the picture's number (0 ready, 1 printing, 2 off-line or waiting, 3 error;
// -1 for a state the server does not send).
struct TPrinterRowText {
    QString Description;
    QString Jobs;
    QStringList Lines;
    int Picture = -1;
};
TPrinterRowText PrinterRowText(const QStringList &Row, const QList<QStringList> &All);

// Draws a printer row 48 pixels high: white, the description bold and underlined, the job count at
// the right, the state's picture at (6, 6) and its text.
class TPrinterStatusDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit TPrinterStatusDelegate(QObject *parent = nullptr);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The four 32 x 32 pictures, drawn by code.
    static QPixmap Picture(int Number);
};

// The "Printer Status" window: every printer of the site with its state, read from the server
// every 2 s while the window is open (the timer stands still while a refresh runs and once the
// window closes). An unreachable server shows no rows. Main thread.
class TfP_Status : public QDialog {
    Q_OBJECT

public:
    explicit TfP_Status(TPosPrinter &Printer, QWidget *owner = nullptr);
    ~TfP_Status() override;

    // Fills PrintGrid and the list once; the timer restarts afterwards while the window is shown.
    void Refresh();

    QListView *Printers;
    TPrinterStatusModel *Model;
    TTextGrid PrintGrid{8};
    QPushButton *CM_Done;
    QTimer *Timer1;

    // The grid filler; replaceable for tests.
    std::function<void(TTextGrid &Grid)> Fill;

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;
};

// Opens the status window modally over owner: filled once, then refreshed every 2 s until closed.
void ShowPrinterStatus(TPosPrinter &Printer, QWidget *owner = nullptr);

} // namespace norvik
