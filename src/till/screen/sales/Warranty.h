#pragma once

#include "till/sale/modules/CertificateData.h"

#include <QDialog>
#include <QStringList>

class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace norvik {

class SaleModules;
class TqkStringGrid;

// "Warranty Details": two warranty texts for every line of the current sale, under the store's
// WARRANTY1 and WARRANTY2 headings. Only "&Done" stores them (cut to 16); closing the window any
// other way stores nothing. Main thread.
class TfWarranty : public QDialog {
public:
    explicit TfWarranty(SaleModules &Sale, QWidget *parent = nullptr);

    // Nothing for an empty sale; otherwise fills the grid and shows it modally.
    void ShowWarranty();
    // The grid from the sale (the show does it).
    void FillGrid();
    // Stores columns 3 and 4 into the lines (what "&Done" does).
    void StoreTexts();
    // Only the warranty columns are selected; on a touch screen the text keyboard "Enter String"
    // edits the cell.
    bool GridSelectCell(int Col, int Row);

    QWidget *Panel1, *Panel2;
    TqkStringGrid *Grid;
    QPushButton *CM_Done;

private:
    SaleModules &m_sale;
};

// "Item Certificate": the owner's name and a line's item notes gathered for a certificate
// (TCertificateData). Main thread.
class TfCertificate : public QDialog {
public:
    explicit TfCertificate(SaleModules &Sale, QWidget *parent = nullptr);

    // The dialog for sale line Index, modal.
    void ShowCertificate(int Index);
    // Lists the lines, takes the owner and shows line Index (the show does it).
    void Fill(int Index);
    // The selected entry's line: its notes.
    void ItemsChange();
    void CM_PrintClick();
    int ChosenLine() const { return m_line; }

    QListWidget *Items;
    QLineEdit *ID_Owner;
    QPlainTextEdit *ID_PLU;
    QLineEdit *ID_Stock;
    QPushButton *CM_Print, *CM_Done;

private:
    SaleModules &m_sale;
    TCertificateData m_data;
    int m_line = 0;
};

} // namespace norvik
