/*
 * Edits a list of fuel pump entries, each pairing a pump id with an item number, and shows a
 * sample of the expected port message on a second tab. The list and the two field values live in
 * the TFuelPumps model, and the widgets are a copy that refresh rewrites from it. A button hands
 * the boxes to the model, runs one model action and refreshes; a click on a row goes to the model
 * and comes back into the boxes. ShowChild loads the model before the first refresh, and
 * CloseChild closes the model before the page.
 */
#include "S_FuelConfig.h"

#include "till/backoffice/toolkit/EditPrompts.h"
#include "till/foundation/base/TillUi.h"
#include "till/screen/prompts/RunGuarded.h"
#include "widgets/ColourTabBar.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QVBoxLayout>

namespace norvik {

namespace {

// A pump entry: the id at 2 pixels from the left, the item number at 80, rows of 30.
class PumpDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Splits the entry at its first '=': "P02=1234" draws P02 on the left and 1234 in the second
    // column. An entry without '=' is drawn whole as the id, and its second column stays empty.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QString entry = index.data().toString();
        const qsizetype eq = entry.indexOf(u'=');
        const QString id = eq < 0 ? entry : entry.left(eq);
        const QString plu = eq < 0 ? QString() : entry.mid(eq + 1);
        painter->save();
        const bool selected = option.state & QStyle::State_Selected;
        painter->fillRect(option.rect, selected ? option.palette.highlight() : option.palette.base());
        painter->setPen(selected ? option.palette.highlightedText().color() : option.palette.text().color());
        const QRect r = option.rect;
        // The id gets 76 pixels from offset 2, so its box ends at 78, just short of the number at
        // 80.
        painter->drawText(QRect(r.left() + 2, r.top(), 76, r.height()), Qt::AlignVCenter | Qt::AlignLeft, id);
        painter->drawText(QRect(r.left() + 80, r.top(), r.width() - 80, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                          plu);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), 30};
    }
};

} // namespace

// Defined here and not in the header, where TEditPrompts is only declared: the unique_ptr needs
// the whole type to delete it.
TfS_FuelConfig::~TfS_FuelConfig() = default;

TfS_FuelConfig::TfS_FuelConfig(TIni &Ini, const TStore &Store, TillUi &Ui, QWidget *owner)
    : TfKavChild(owner)
    , m_pumps(Ini)
    , m_prompts(std::make_unique<TEditPrompts>(Store, Ui, this))
{
    build();
}

TfS_FuelConfig::TfS_FuelConfig(TIni &Ini, const TStore &Store, TillUi &Ui, EmbedIn embed)
    : TfKavChild(embed)
    , m_pumps(Ini)
    , m_prompts(std::make_unique<TEditPrompts>(Store, Ui, this))
{
    build();
}

void TfS_FuelConfig::build()
{
    setObjectName(QStringLiteral("fS_FuelConfig"));
    setWindowTitle(QStringLiteral("Fuel Pump System Configuration"));
    auto *layout = new QVBoxLayout(this);
    Pages = new QTabWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));
    layout->addWidget(Pages);

    auto *map = new QWidget(Pages);
    map->setObjectName(QStringLiteral("Pump ID to PLU"));
    auto *g = new QGridLayout(map);
    PumpList = new QListWidget(map);
    PumpList->setObjectName(QStringLiteral("PumpList"));
    PumpList->setAccessibleName(QStringLiteral("Pump ID to PLU"));
    PumpList->setItemDelegate(new PumpDelegate(PumpList));
    // Lets the view measure one row and reuse the size, which fits because the delegate gives each
    // row a height of 30.
    PumpList->setUniformItemSizes(true);
    g->addWidget(PumpList, 0, 0, 6, 1);
    g->addWidget(new QLabel(QStringLiteral("Pump ID"), map), 0, 1);
    ePumpID = new QLineEdit(map);
    ePumpID->setObjectName(QStringLiteral("ePumpID"));
    ePumpID->setAccessibleName(QStringLiteral("Pump ID"));
    ePumpID->setMaxLength(TFuelPumps::PumpIdLength);
    g->addWidget(ePumpID, 0, 2);
    g->addWidget(new QLabel(QStringLiteral("PLU Number"), map), 1, 1);
    ePLUNumber = new QLineEdit(map);
    ePLUNumber->setObjectName(QStringLiteral("ePLUNumber"));
    ePLUNumber->setAccessibleName(QStringLiteral("PLU Number"));
    ePLUNumber->setMaxLength(TFuelPumps::PluLength);
    g->addWidget(ePLUNumber, 1, 2);
    m_prompts->Attach(ePumpID, TEditPrompts::Kind::Text);
    m_prompts->Attach(ePLUNumber, TEditPrompts::Kind::Text);
    const auto button = [&](QPushButton *&B, const char *Name, const QString &Caption, int Row,
                            bool (TFuelPumps::*Action)()) {
        B = new QPushButton(Caption, map);
        B->setObjectName(QLatin1String(Name));
        B->setAccessibleName(Caption);
        g->addWidget(B, Row, 1, 1, 2);
        // Action is captured by value because the connection outlives this call. If the action
        // throws, refresh is skipped and the boxes keep what was typed.
        connect(B, &QPushButton::clicked, this, [this, Action] {
            RunGuarded("TfS_FuelConfig.Entry", [&] {
                takeFields();
                (m_pumps.*Action)();
                refresh();
            });
        });
    };
    button(bAddEntry, "bAddEntry", QStringLiteral("Add New Entry"), 2, &TFuelPumps::Add);
    button(bReplaceEntry, "bReplaceEntry", QStringLiteral("Replace Entry"), 3, &TFuelPumps::Replace);
    button(bDeleteEntry, "bDeleteEntry", QStringLiteral("Delete Entry"), 4, &TFuelPumps::Delete);
    g->setRowStretch(5, 1);
    connect(PumpList, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        // The row number is read first because refresh clears the list, which deletes the clicked
        // item.
        const int row = PumpList->row(item);
        if (m_showing || row < 0)
            return;
        RunGuarded("TfS_FuelConfig.Click", [&] {
            m_pumps.Click(row);
            refresh();
        });
    });
    Pages->addTab(map, map->objectName());

    auto *config = new QWidget(Pages);
    config->setObjectName(QStringLiteral("Configuration"));
    auto *v = new QVBoxLayout(config);
    v->addWidget(new QLabel(QStringLiteral("The following messages format is expected on the scanner port:"), config));
    auto *example = new QPlainTextEdit(config);
    example->setObjectName(QStringLiteral("Example"));
    example->setAccessibleName(QStringLiteral("Expected message"));
    example->setReadOnly(true);
    example->setPlainText(QStringLiteral("\nP02 UNLEADED @$1.300/L   3.80L     $4.94  07/08/06  07:50pm  0018\n\n"
                                         "Total                              $4.94"));
    v->addWidget(example);
    Pages->addTab(config, config->objectName());
    ColourPageTabs(Pages);
    resize(640, 420);
}

// Runs just before a button's action, so text typed without pressing a button never reaches the
// model: a click on a row overwrites it, and closing does not collect it.
void TfS_FuelConfig::takeFields()
{
    m_pumps.SetFields(ePumpID->text(), ePLUNumber->text());
}

void TfS_FuelConfig::refresh()
{
    // Marks the rebuild, so that a click handler running meanwhile does nothing.
    m_showing = true;
    PumpList->clear();
    for (const QString &e : m_pumps.List()) {
        auto *item = new QListWidgetItem(e, PumpList);
        item->setData(Qt::AccessibleTextRole, e);
    }
    // Set after the fill, since clearing the list also drops its current row. A value of -1 leaves
    // no row current.
    PumpList->setCurrentRow(m_pumps.Selected());
    ePumpID->setText(m_pumps.PumpId());
    ePLUNumber->setText(m_pumps.Plu());
    m_showing = false;
}

void TfS_FuelConfig::ShowChild()
{
    m_pumps.Show();
    refresh();
    TfKavChild::ShowChild();
}

void TfS_FuelConfig::CloseChild()
{
    m_pumps.Close();
    TfKavChild::CloseChild();
}

// ShowChild is called for its loading and CloseChild for its writing; exec in between runs the
// modal loop. CloseChild follows however exec ended, so leaving through the cancel action closes
// the model too.
void EditFuelPumps(TIni &Ini, const TStore &Store, TillUi &Ui, QWidget *Parent)
{
    TfS_FuelConfig page(Ini, Store, Ui, Parent);
    page.SetCancelAction([&page] { page.reject(); });
    page.ShowChild();
    // Hidden again first, because a window that is already visible does not become modal until it
    // is next shown.
    page.hide();
    page.exec();
    page.CloseChild();
}

} // namespace norvik
