/*
 * Builds a small modal dialog that prints or previews the dockets of one shopper. The spin box
 * gives a count, the history object turns that count into report lines, and the printer object
 * takes the lines for paper or for preview. ShowModal fills the customer label just before the
 * form runs, so the form should be opened through it and not through exec().
 */
#include "repFSHistory.h"

#include "till/foundation/base/TillUi.h"
#include "till/print/printer/KavPrint.h"
#include "till/screen/prompts/RunGuarded.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace norvik {

namespace {

// Strips the ampersand from the accessible name, so "&Show" is announced as "Show". Auto-default
// is off because a QDialog would otherwise let Enter in the spin box press one of these buttons.
QPushButton *historyButton(const QString &Name, const QString &Caption, QWidget *parent)
{
    auto *b = new QPushButton(Caption, parent);
    b->setObjectName(Name);
    b->setAccessibleName(QString(Caption).remove(u'&'));
    b->setAutoDefault(false);
    b->setMinimumHeight(40);
    return b;
}

} // namespace

TfrepFSHistory::TfrepFSHistory(const TShopperHistory::Context &Ctx, TPosPrinter &Printer, QWidget *owner)
    : TfKavChild(owner), m_history(Ctx), m_printer(Printer)
{
    setObjectName(QStringLiteral("frepFSHistory"));
    setWindowTitle(QStringLiteral("Shopper History"));
    auto *layout = new QVBoxLayout(this);
    lCustomer = new QLabel(this);
    lCustomer->setObjectName(QStringLiteral("lCustomer"));
    layout->addWidget(lCustomer);
    auto *count = new QGridLayout;
    idHistoryCount = new QSpinBox(this);
    idHistoryCount->setObjectName(QStringLiteral("idHistoryCount"));
    // The range starts at 0 because 0 stands for all transactions. It is set before the value,
    // since a QSpinBox clamps setValue to the range it has at that moment.
    idHistoryCount->setRange(0, TShopperHistory::MaxCount);
    idHistoryCount->setValue(TShopperHistory::DefaultCount);
    count->addWidget(new QLabel(QStringLiteral("Number of transaction"), this), 0, 0);
    count->addWidget(new QLabel(QStringLiteral("to include in report."), this), 1, 0);
    count->addWidget(new QLabel(QStringLiteral("0 = ALL transactions"), this), 2, 0);
    count->addWidget(idHistoryCount, 0, 1, 3, 1);
    layout->addLayout(count);
    auto *buttons = new QHBoxLayout;
    cmShow = historyButton(QStringLiteral("cmShow"), QStringLiteral("&Show"), this);
    cmPrint = historyButton(QStringLiteral("cmPrint"), QStringLiteral("&Print"), this);
    cmDone = historyButton(QStringLiteral("cmDone"), QStringLiteral("&Close"), this);
    for (QPushButton *b : {cmShow, cmPrint, cmDone})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    // Show and Print share cmPrintClick and therefore the same guard name; only the flag tells
    // them apart.
    connect(cmShow, &QPushButton::clicked, this, [this] {
        RunGuarded("TfrepFSHistory.cmPrintClick", [this] { cmPrintClick(false); }, &m_history.Ui());
    });
    connect(cmPrint, &QPushButton::clicked, this, [this] {
        RunGuarded("TfrepFSHistory.cmPrintClick", [this] { cmPrintClick(true); }, &m_history.Ui());
    });
    connect(cmDone, &QPushButton::clicked, this, [this] { cmDoneClick(); });
    resize(360, 220);
}

int TfrepFSHistory::ShowModal()
{
    lCustomer->setText(m_history.CustomerCaption());
    return RunModal ? RunModal(*this) : exec();
}

// The count is read at each click and the form stays open, so a user can preview, change the count
// and then print. An empty report returns before the printer is touched.
void TfrepFSHistory::cmPrintClick(bool Print)
{
    const QList<QByteArray> lines = m_history.Report(idHistoryCount->value());
    if (lines.isEmpty())
        return;
    if (Print)
        m_printer.PrintList(lines);
    else
        m_printer.PreviewList(lines);
}

void TfrepFSHistory::cmDoneClick()
{
    reject();
}

} // namespace norvik
