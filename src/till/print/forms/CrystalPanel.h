#pragma once

#include "till/print/printer/InvoiceRenderer.h"

#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace norvik {

// The pages of a report invoice inside the print form's CrystalPanel: each page scaled to the
// panel's width, one under the other, with a "Print" button that prints one copy through OnPrint.
// Clear empties it. Main thread.
class TCrystalPanel : public QWidget {
    Q_OBJECT

public:
    explicit TCrystalPanel(QWidget *parent = nullptr);
    ~TCrystalPanel() override;

    void ShowPages(const InvoiceRenderer &Invoice);
    void Clear();
    // The invoice shown; null when empty.
    const InvoiceRenderer *Invoice() const { return m_invoice.get(); }
    int PagesShown() const;

    std::function<void(const InvoiceRenderer &Invoice)> OnPrint;
    QPushButton *PrintButton;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layOutPages();

    std::unique_ptr<InvoiceRenderer> m_invoice;
    QScrollArea *m_scroll;
    QWidget *m_pages;
    QVBoxLayout *m_pageLayout;
    int m_shownWidth = 0;
};

} // namespace norvik
