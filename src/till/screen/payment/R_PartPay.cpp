/*
 * Shows part payments as a list in which an item's text is the raw broken-bar line and the layout
 * is worked out only when it is drawn. SetLines fills the list, and the delegate splits the line
 * again to measure and paint it. ItemHeight and the delegate's paint share one line pitch of 16
 * pixels, so a change to either needs the other. The same page runs embedded in a panel or as a
 * modal dialog.
 */
#include "R_PartPay.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace norvik {

namespace {

const QChar PartPayBar = QChar(0xA6);

// Draws a part payment: "Taken By" with clerk and time, then one line per tender with the
// amount's points lined up.
class PartPayDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        return {Option.rect.width(), TfR_PartPay::ItemHeight(Index.data(Qt::DisplayRole).toString())};
    }

    void paint(QPainter *P, const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        const QStringList fields = Index.data(Qt::DisplayRole).toString().split(PartPayBar);
        const QRect r = Option.rect;
        P->save();
        P->fillRect(r, Index.row() % 2 ? QColor(0xE8, 0xE8, 0xFF) : QColor(0xE8, 0xFF, 0xE8));
        P->setPen(Qt::black);
        const QFontMetrics fm(Option.font);
        const QString time = fields.value(1);
        // The three-argument arg() fills all places in one pass, so a "%2" inside a clerk's name
        // is left alone. A time of "0930" is drawn as 09:30.
        P->drawText(r.left() + 2, r.top() + 2 + fm.ascent(),
                    QStringLiteral("Taken By: %1  At: %2:%3").arg(fields.value(0), time.left(2), time.mid(2, 2)));
        for (int i = 2; i < fields.size(); ++i) {
            // Tenders start at field 2, which lands one 16-pixel line below the heading; field 3
            // lands two lines below it.
            const int base = r.top() + 2 + 16 * (i - 1) + fm.ascent();
            const TfR_PartPay::TenderParts t = TfR_PartPay::SplitTender(fields[i]);
            P->drawText(r.left() + 22, base, t.Name);
            // The decimals start at this fixed x and the whole part ends there, which lines up the
            // points of 5.00 and 120.50. The "$" ends 40 pixels further left, the room the whole
            // part has.
            const int point = r.right() - 50;
            P->drawText(point, base, t.Decimals);
            P->drawText(point - fm.horizontalAdvance(t.Whole), base, t.Whole);
            P->drawText(r.right() - 90 - fm.horizontalAdvance(QStringLiteral("$")), base, QStringLiteral("$"));
        }
        P->restore();
    }
};

} // namespace

TfR_PartPay::TfR_PartPay(QWidget *owner) : TfKavChild(owner)
{
    build();
}

TfR_PartPay::TfR_PartPay(EmbedIn embed) : TfKavChild(embed)
{
    build();
}

void TfR_PartPay::build()
{
    setWindowTitle(QStringLiteral("Part Payments"));
    setObjectName(QStringLiteral("TfR_PartPay"));
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("Part Payments"), this);
    layout->addWidget(title);
    List = new QListWidget(this);
    List->setObjectName(QStringLiteral("List"));
    // The view does not take ownership of a delegate; having List as its parent is what gets it
    // deleted.
    List->setItemDelegate(new PartPayDelegate(List));
    List->setUniformItemSizes(false);
    layout->addWidget(List);
    ButtonPanel = new QWidget(this);
    auto *buttons = new QHBoxLayout(ButtonPanel);
    auto *ok = new QPushButton(QStringLiteral("&OK"), ButtonPanel);
    ok->setAccessibleName(QStringLiteral("OK"));
    QFont f = ok->font();
    f.setPointSize(12);
    ok->setFont(f);
    buttons->addStretch();
    buttons->addWidget(ok);
    layout->addWidget(ButtonPanel);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    SetCancelAction([this] { reject(); });
    resize(360, 420);
}

void TfR_PartPay::SetLines(const QStringList &Lines)
{
    List->clear();
    for (const QString &line : Lines) {
        auto *item = new QListWidgetItem(line, List);
        // Assistive tools read the item as it is drawn.
        QString spoken = line;
        item->setData(Qt::AccessibleTextRole, spoken.replace(PartPayBar, QStringLiteral(" ")));
        item->setSizeHint(QSize(0, ItemHeight(line)));
    }
}

// The heading and n - 2 tenders make n - 1 lines of 16 pixels, plus 2 at the top: 16n - 14. With a
// clerk, a time and one tender that is 3 * 16 - 14 = 34.
int TfR_PartPay::ItemHeight(const QString &Line)
{
    return int(Line.split(PartPayBar).size()) * 16 - 14;
}

// "Cash $12.50" gives "Cash ", "12" and ".50"; "Cash $12" gives "12" and "." alone. Without a "$"
// the whole field is the name and the whole part stays empty.
TfR_PartPay::TenderParts TfR_PartPay::SplitTender(const QString &Field)
{
    TenderParts t;
    const qsizetype dollar = Field.indexOf(u'$');
    t.Name = dollar < 0 ? Field : Field.left(dollar);
    const QString amount = dollar < 0 ? QString() : Field.mid(dollar + 1);
    const qsizetype point = amount.indexOf(u'.');
    t.Whole = point < 0 ? amount : amount.left(point);
    t.Decimals = point < 0 ? QStringLiteral(".") : amount.mid(point);
    return t;
}

// Stand-alone, exec() blocks until the page is closed, which lets a caller keep the page on its
// stack.
void TfR_PartPay::ShowChild()
{
    ButtonPanel->setVisible(!Embedded());
    if (Embedded())
        TfKavChild::ShowChild();
    else
        exec();
}

void TfR_PartPay::CloseChild()
{
    if (Embedded())
        hide();
    else
        TfKavChild::CloseChild();
}

} // namespace norvik
