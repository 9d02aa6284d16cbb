/*
 * Builds, fills and stores the payment settings page, with TPaymentSettings holding the values and
 * the widgets only showing them. build() makes one control for each settings name; that name is
 * also the object name and the key in m_controls. An edit goes from the widget's signal to
 * store(), on to TPaymentSettings::Set and back through showAll(), which refreshes the whole page.
 * m_showing is true during that refresh, so the signals it causes are not taken for edits.
 * ShowChild() must load before it shows, and CloseChild() throws when the save is refused, before
 * the base class closes the page.
 */
#include "S_Payments.h"

#include "till/backoffice/toolkit/EditPrompts.h"
#include "core/base/Exceptions.h"
#include "till/foundation/base/TillUi.h"
#include "till/foundation/base/MoneyText.h"
#include "till/screen/prompts/RunGuarded.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QVBoxLayout>

namespace norvik {

namespace {

// Which tab a control sits on.
QString tabOf(const QString &Name)
{
    static const QStringList room{QStringLiteral("ID_RoomChType"), QStringLiteral("ID_RoomChPath"),
                                  QStringLiteral("ID_Dept"), QStringLiteral("ID_Group"), QStringLiteral("ID_Hirum")};
    if (room.contains(Name))
        return QStringLiteral("Room Charge");
    if (Name == u"ID_CadmusMerchant")
        return QStringLiteral("EFTPOS");
    // "ID_PM" is five characters, so the number starts at index 5: "ID_PM6" gives 6 and stays with
    // the payments, "ID_PM7" gives 7 and goes to the cards. Other names, or a tail that is no
    // number, give 0.
    const int receipt = Name.startsWith(u"ID_PM") ? Name.mid(5).toInt() : 0;
    if (receipt >= 7 || Name.startsWith(u"ID_Card") || Name.startsWith(u"idCard") || Name.startsWith(u"ID_More") ||
        Name.startsWith(u"ID_Sign") || Name.startsWith(u"idSurchType") || Name == u"ID_DisplayCard")
        return QStringLiteral("Credit Cards");
    // The fallback tab: a new settings name lands here unless a test above claims it.
    return QStringLiteral("Payment / Money");
}

} // namespace

// Defined here because the header only forward-declares TEditPrompts, and the unique_ptr needs the
// full type to delete it.
TfS_Payments::~TfS_Payments() = default;

TfS_Payments::TfS_Payments(TDM &DM, TIni &Ini, TStore &Store, TillUi &Ui, QWidget *owner)
    : TfKavChild(owner)
    , m_ui(Ui)
    , m_settings(DM, Ini, Store, Ui)
    , m_prompts(std::make_unique<TEditPrompts>(Store, Ui, this))
{
    // Runs last, since makeControl() already reads m_settings and attaches boxes to m_prompts.
    build();
}

TfS_Payments::TfS_Payments(TDM &DM, TIni &Ini, TStore &Store, TillUi &Ui, EmbedIn embed)
    : TfKavChild(embed)
    , m_ui(Ui)
    , m_settings(DM, Ini, Store, Ui)
    , m_prompts(std::make_unique<TEditPrompts>(Store, Ui, this))
{
    build();
}

// Picks the widget by the setting's kind, wires its change signal to store() and registers it in
// m_controls. Any kind not named here becomes a line edit.
QWidget *TfS_Payments::makeControl(const QString &Name, QWidget *Parent)
{
    const QString kind = m_settings.KindOf(Name);
    const QString caption = m_settings.Caption(Name);
    QWidget *w = nullptr;
    if (kind == u"check") {
        QAbstractButton *b = Name == u"ID_Dept" || Name == u"ID_Group"
                                 ? static_cast<QAbstractButton *>(new QRadioButton(caption, Parent))
                                 : new QCheckBox(caption, Parent);
        // The two radio buttons share HirumGroup as parent, so Qt unchecks one when the other is
        // checked. Only the one going on is stored; choosing "ID_Group" stores "1" for it and
        // ignores the toggle-off of "ID_Dept". A check box stores both ways.
        connect(b, &QAbstractButton::toggled, this, [this, Name](bool on) {
            if (!m_showing && (on || (Name != u"ID_Dept" && Name != u"ID_Group")))
                store(Name, on ? QStringLiteral("1") : QStringLiteral("0"));
        });
        w = b;
    } else if (kind == u"stype" || kind == u"choice" || kind == u"entry") {
        auto *c = new QComboBox(Parent);
        if (kind == u"stype")
            c->addItems({QStringLiteral("%"), QStringLiteral("$")});
        else if (kind == u"choice")
            c->addItems(TPaymentSettings::RoomSystems());
        // Index -1 means no selection, as after clear() or when findData() finds nothing, and is
        // not stored. An "entry" list stores the item's data, the other lists their index, so "%"
        // is stored as "0" and "$" as "1".
        connect(c, &QComboBox::currentIndexChanged, this, [this, Name, c, kind](int index) {
            if (m_showing || index < 0)
                return;
            store(Name, kind == u"entry" ? c->currentData().toString() : QString::number(index));
        });
        w = c;
    } else {
        auto *e = new QLineEdit(Parent);
        if (m_settings.LengthOf(Name) > 0)
            e->setMaxLength(m_settings.LengthOf(Name));
        // These boxes cannot be typed in. A click reaches amountClick() through the event filter,
        // so they are not attached to the keyboard prompts.
        if (kind == u"money" || kind == u"minimum" || Name == u"ID_RoomChPath") {
            e->setReadOnly(true);
            e->installEventFilter(this);
        }
        else if (m_prompts)
            m_prompts->Attach(e, kind == u"digit" ? TEditPrompts::Kind::Number : TEditPrompts::Kind::Text);
        // Typed or answered on the keyboard.
        connect(e, &QLineEdit::textChanged, this, [this, Name](const QString &text) {
            if (!m_showing)
                store(Name, text);
        });
        w = e;
    }
    w->setObjectName(Name);
    w->setAccessibleName(caption);
    m_controls.insert(Name, w);
    return w;
}

void TfS_Payments::build()
{
    setObjectName(QStringLiteral("fS_Payments"));
    setWindowTitle(QStringLiteral("Payment Settings"));
    auto *layout = new QVBoxLayout(this);
    Pages = new QTabWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));
    layout->addWidget(Pages);
    QHash<QString, QGridLayout *> grids;
    for (const QString &tab : {QStringLiteral("Room Charge"), QStringLiteral("Payment / Money"),
                               QStringLiteral("EFTPOS"), QStringLiteral("Credit Cards")}) {
        auto *page = new QWidget(Pages);
        page->setObjectName(tab);
        grids.insert(tab, new QGridLayout(page));
        Pages->addTab(page, tab);
    }
    // Made without a parent; adding it to the grid below the path box gives it one.
    HirumGroup = new QGroupBox(QStringLiteral("Hirum Configuration"));
    HirumGroup->setObjectName(QStringLiteral("HirumGroup"));
    auto *hirum = new QGridLayout(HirumGroup);
    hirum->addWidget(new QLabel(QStringLiteral("Classify Hirum data by "), HirumGroup), 0, 0);

    // The cards tab: one row per card under the column headings.
    QGridLayout *cards = grids.value(QStringLiteral("Credit Cards"));
    const QStringList headings{QStringLiteral("Card Name"), QStringLiteral("Minimum Spend"),
                               QStringLiteral("Number of Receipts"), QStringLiteral("Allow over tendering"),
                               QStringLiteral("Surcharge")};
    for (int i = 0; i < headings.size(); ++i)
        cards->addWidget(new QLabel(headings[i], cards->parentWidget()), 0, i + 1);

    // One counter serves all the tabs, so the row numbers within a tab can have gaps. Empty grid
    // rows take no height, so the gaps do not show.
    int row = 0;
    for (const QString &name : m_settings.Controls()) {
        const QString tab = tabOf(name);
        QGridLayout *grid = grids.value(tab);
        QWidget *parent = grid->parentWidget();
        // These three go into the group box whatever their place in Controls(), at fixed rows 1, 2
        // and 3 under its heading.
        if (name == u"ID_Dept" || name == u"ID_Group" || name == u"ID_Hirum") {
            QWidget *w = makeControl(name, HirumGroup);
            const int at = name == u"ID_Dept" ? 1 : name == u"ID_Group" ? 2 : 3;
            if (name == u"ID_Hirum")
                hirum->addWidget(new QLabel(m_settings.Caption(name), HirumGroup), at, 0);
            hirum->addWidget(w, at, 1);
            continue;
        }
        if (tab == u"Credit Cards" && name != u"ID_DisplayCard") {
            const int n = QString(name).remove(QRegularExpression(QStringLiteral("[^0-9]"))).toInt();
            // Turns the number in the name into the card's row. Receipt counts start at 7 and the
            // "ID_More" and "ID_Sign" names at 5, so "ID_PM7", "ID_More5" and "idCardMin1" all
            // belong to card 1.
            const int card = name.startsWith(u"ID_PM") ? n - 6 : (name.startsWith(u"ID_More") || name.startsWith(u"ID_Sign")) ? n - 4 : n;
            int column = 1;
            if (name.startsWith(u"idCardMin"))
                column = 2;
            else if (name.startsWith(u"ID_PM"))
                column = 3;
            else if (name.startsWith(u"ID_More"))
                column = 4;
            else if (name.startsWith(u"ID_Sign"))
                column = 7;
            else if (name.startsWith(u"idCardSurch"))
                column = 5;
            else if (name.startsWith(u"idSurchType"))
                column = 6;
            // Column 1 is the card's name box, which every card row has once, so the row number is
            // written with it.
            if (column == 1)
                cards->addWidget(new QLabel(QString::number(card), parent), card, 0);
            cards->addWidget(makeControl(name, parent), card, column);
            continue;
        }
        QWidget *w = makeControl(name, parent);
        if (qobject_cast<QCheckBox *>(w)) {
            grid->addWidget(w, row++, 0, 1, 2);
        } else {
            grid->addWidget(new QLabel(m_settings.Caption(name), parent), row, 0);
            grid->addWidget(w, row++, 1);
        }
        if (name == u"ID_RoomChPath")
            grid->addWidget(HirumGroup, row++, 0, 1, 2);
        if (name == u"ID_PM6") {
            // Room charges have no receipt count of their own.
            auto *roomReceipts = new QLineEdit(parent);
            // Not entered in m_controls, so showAll() never fills it and nothing is stored from
            // it.
            roomReceipts->setObjectName(QStringLiteral("ID_PMRoom"));
            roomReceipts->setAccessibleName(QStringLiteral("Room Charge"));
            roomReceipts->setEnabled(false);
            grid->addWidget(new QLabel(QStringLiteral("Room Charge"), parent), row, 0);
            grid->addWidget(roomReceipts, row++, 1);
        }
    }
    // The loop has already placed this control by the shared counter; adding it again moves it to
    // row 8, below the card rows.
    cards->addWidget(m_controls.value(QStringLiteral("ID_DisplayCard")), 8, 1, 1, 3);
    QGridLayout *eft = grids.value(QStringLiteral("EFTPOS"));
    eft->addWidget(new QLabel(QStringLiteral("Setup of the comms port used by the EFTPOS system can be found Cash "
                                             "Drawers tab of the Hardware Items setup screen."),
                              eft->parentWidget()),
                   row, 0, 1, 2);
    // The stretch goes to a row past the last used one, which takes up the spare height and keeps
    // the controls at the top.
    for (QGridLayout *g : std::as_const(grids))
        g->setRowStretch(g->rowCount(), 1);
    resize(760, 560);
}

// Reads each value back from m_settings, so the page shows what is held there and not what was
// typed.
void TfS_Payments::showAll()
{
    m_showing = true;
    for (auto it = m_controls.cbegin(); it != m_controls.cend(); ++it) {
        const QString value = m_settings.Get(it.key());
        if (auto *b = qobject_cast<QAbstractButton *>(it.value())) {
            b->setChecked(value == u"1");
        } else if (auto *c = qobject_cast<QComboBox *>(it.value())) {
            if (it.key() == u"ID_Hirum") {
                c->clear();
                for (const QString &e : m_settings.HirumEntries())
                    c->addItem(e.section(u'=', 1), e);
                c->setCurrentIndex(c->findData(value));
            } else {
                // Text that is no number gives 0 and so selects the first item.
                c->setCurrentIndex(value.toInt());
            }
        } else if (auto *e = qobject_cast<QLineEdit *>(it.value())) {
            e->setText(value);
        }
    }
    HirumGroup->setVisible(m_settings.HirumShown());
    m_showing = false;
}

// A value refused with std::invalid_argument beeps, and the refresh after it puts the held value
// back in the box. Other exceptions skip the refresh and go to RunGuarded.
void TfS_Payments::store(const QString &Name, const QString &Value)
{
    RunGuarded("TfS_Payments.Change", [&] {
        try {
            m_settings.Set(Name, Value);
        } catch (const std::invalid_argument &) {
            m_ui.BadBeep();
        }
        showAll();
    }, &m_ui);
}

void TfS_Payments::amountClick(const QString &Name)
{
    if (Name == u"ID_RoomChPath") {
        const QString folder = ChooseFolder ? ChooseFolder(m_settings.Get(Name))
                                            : QFileDialog::getExistingDirectory(this, QStringLiteral("Path to Room Charge data"),
                                                                                m_settings.Get(Name));
        // An empty answer means the dialog was cancelled. A folder that ChoosePath() does not
        // accept leaves the page as it is.
        if (!folder.isEmpty() && m_settings.ChoosePath(folder))
            showAll();
        return;
    }
    const QString shown = m_settings.Get(Name);
    const Currency value = ParseMoney(shown);
    Currency answer;
    if (m_settings.KindOf(Name) == u"minimum") {
        answer = m_ui.KeyBoardMoney(value, QStringLiteral("Minimum Spend"));
    } else {
        // The row's type box: "%" asks a percent, "$" money.
        QString typeName = Name;
        // "idCardSurch" is eleven characters, so "idCardSurch3" leads to "idSurchType3". The other
        // surcharge names differ from their type box only in "Surcharge" against "SType".
        if (Name.startsWith(u"idCardSurch"))
            typeName = QStringLiteral("idSurchType") + Name.mid(11);
        else
            typeName.replace(QStringLiteral("Surcharge"), QStringLiteral("SType"));
        answer = m_settings.Get(typeName) == u"0" ? m_ui.KeyBoardPercent(value, false, QStringLiteral("Surcharge %"))
                                                   : m_ui.KeyBoardMoney(value, QStringLiteral("Surcharge $"));
    }
    // Two decimals, with the dollar sign for minimums only: an answer of 5 is stored as "$5.00"
    // for a minimum and as "5.00" for a surcharge.
    const QString text = QString::fromStdString(answer.toFixed(2));
    store(Name, m_settings.KindOf(Name) == u"minimum" ? QLatin1Char('$') + text : text);
}

// makeControl() installs this filter on the read-only boxes only, and the box's object name tells
// amountClick() which setting is meant. The release is consumed, so the box does not handle it as
// well.
bool TfS_Payments::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        const QString name = watched->objectName();
        RunGuarded("TfS_Payments.AmountClick", [this, name] { amountClick(name); }, &m_ui);
        return true;
    }
    return TfKavChild::eventFilter(watched, event);
}

void TfS_Payments::ShowChild()
{
    m_settings.Load();
    showAll();
    TfKavChild::ShowChild();
}

void TfS_Payments::CloseChild()
{
    // The exception leaves before the base class closes, which also stops the caller before it
    // deletes the page.
    if (!m_settings.Save())
        throw SilentAbort();
    TfKavChild::CloseChild();
}

} // namespace norvik
