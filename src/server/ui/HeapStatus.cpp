/*
 * Shows the heap figures in a read-only dialog that keeps itself current. The constructor builds
 * the fields, then starts a timer owned by the dialog and fills the fields once by hand. From then
 * on each timeout calls refresh(), which takes a new snapshot and rewrites the three texts; the
 * timer runs from construction on, whether or not the dialog is visible.
 */
#include "server/ui/HeapStatus.h"

#include "server/app/HeapFigures.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace norvik {

TfHeapStatus::TfHeapStatus(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fHeapStatus"));
    setWindowTitle(QStringLiteral("fHeapStatus"));
    auto field = [](const char *name) {
        auto *e = new QLineEdit;
        e->setObjectName(QString::fromLatin1(name));
        e->setReadOnly(true);
        e->setAlignment(Qt::AlignRight);
        return e;
    };
    m_allocated = field("ID_Allocated");
    m_free = field("ID_Free");
    m_count = field("ID_Count");
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Total Allocated"), m_allocated);
    form->addRow(QStringLiteral("Total Free"), m_free);
    form->addRow(QStringLiteral("Alloc Mem Count"), m_count);
    auto *bar = new QDialogButtonBox;
    QPushButton *done = bar->addButton(QStringLiteral("Done"), QDialogButtonBox::AcceptRole);
    done->setObjectName(QStringLiteral("CM_Done"));
    connect(bar, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(bar);

    m_timer = new QTimer(this);
    m_timer->setInterval(500);
    connect(m_timer, &QTimer::timeout, this, &TfHeapStatus::refresh);
    m_timer->start();
    // The first timeout comes only after 500 ms; without this call the fields would start out
    // empty.
    refresh();
}

void TfHeapStatus::refresh()
{
    const HeapFigures f = HeapFigures::current();
    m_allocated->setText(QString::number(f.totalAllocated));
    m_free->setText(QString::number(f.totalFree));
    m_count->setText(QString::number(f.chunkCount));
}

} // namespace norvik
