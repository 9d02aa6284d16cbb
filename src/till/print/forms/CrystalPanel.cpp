/*
 * Shows an invoice as a scrolling column of page pictures and hands it to OnPrint when the button
 * is pressed. ShowPages and Clear set or drop m_invoice, then let layOutPages rebuild the page
 * labels; a resize calls it too while an invoice is held. m_shownWidth remembers the width of the
 * last build, so a resize that leaves the width alone rebuilds nothing.
 */
#include "CrystalPanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace norvik {

TCrystalPanel::TCrystalPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CrystalPages"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QHBoxLayout;
    PrintButton = new QPushButton(QStringLiteral("Print"), this);
    PrintButton->setObjectName(QStringLiteral("CM_PrintCrystal"));
    PrintButton->setAutoDefault(false);
    PrintButton->setMinimumSize(110, 36);
    PrintButton->setEnabled(false);
    connect(PrintButton, &QPushButton::clicked, this, [this] {
        if (m_invoice && OnPrint)
            OnPrint(*m_invoice);
    });
    bar->addWidget(PrintButton);
    bar->addStretch();
    layout->addLayout(bar);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar stays even for a short invoice, so the viewport keeps its width whatever the number
    // of pages, and the pages need no second scaling once they are laid out.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_pages = new QWidget;
    m_pages->setObjectName(QStringLiteral("CrystalPageList"));
    m_pageLayout = new QVBoxLayout(m_pages);
    m_pageLayout->setContentsMargins(0, 0, 0, 0);
    m_pageLayout->setSpacing(8);
    m_scroll->setWidget(m_pages);
    layout->addWidget(m_scroll, 1);
}

TCrystalPanel::~TCrystalPanel() = default;

void TCrystalPanel::ShowPages(const InvoiceRenderer &Invoice)
{
    m_invoice = std::make_unique<InvoiceRenderer>(Invoice.Data());
    PrintButton->setEnabled(true);
    // Zero never equals a laid-out width, which is at least 100, so a new invoice is built even
    // when the panel's size has not changed.
    m_shownWidth = 0;
    layOutPages();
    // A new invoice starts at its first page once the pages are laid out.
    QMetaObject::invokeMethod(
        this, [this] { m_scroll->verticalScrollBar()->setValue(0); }, Qt::QueuedConnection);
}

void TCrystalPanel::Clear()
{
    m_invoice.reset();
    PrintButton->setEnabled(false);
    m_shownWidth = 0;
    layOutPages();
}

int TCrystalPanel::PagesShown() const
{
    return int(m_pages->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly).size());
}

void TCrystalPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_invoice)
        layOutPages();
}

void TCrystalPanel::layOutPages()
{
    const int width = std::max(100, m_scroll->viewport()->width());
    if (m_invoice && width == m_shownWidth)
        return;
    m_shownWidth = m_invoice ? width : 0;
    // takeAt hands over the item, so the label and its item are both deleted here; the closing
    // stretch has no widget, and deleting null does nothing.
    while (QLayoutItem *item = m_pageLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (!m_invoice)
        return;
    for (int i = 0; i < m_invoice->PageCount(); ++i) {
        auto *page = new QLabel(m_pages);
        page->setObjectName(QStringLiteral("CrystalPage%1").arg(i + 1));
        page->setPixmap(QPixmap::fromImage(m_invoice->PageImage(i, width)));
        page->setAccessibleName(QStringLiteral("%1 %2 page %3 of %4")
                                    .arg(m_invoice->Data().Title, m_invoice->Data().InvNo)
                                    .arg(i + 1)
                                    .arg(m_invoice->PageCount()));
        m_pageLayout->addWidget(page);
    }
    // Takes up the spare height, so that a few short pages stay at the top.
    m_pageLayout->addStretch();
}

} // namespace norvik
