/*
 * Edits discount offers on one tab and the groups of PLU items they apply to on the other. One
 * cursor holds the offer record: the binder ties the input boxes to its fields, while m_edit works
 * on the same cursor and also keeps the chosen group and its items. Changes of the record come
 * back through OnDataChange to showOffer, which sets the type page and the group boxes. m_loading
 * mutes that callback while the form itself is writing. The item table is repainted from m_edit by
 * showItems, and its row numbers serve as indexes into Items().
 */
#include "Offers.h"

#include "till/backoffice/toolkit/DbNavigator.h"
#include "till/backoffice/toolkit/RecordBinder.h"
#include "till/backoffice/data/cursor/TableCursor.h"
#include "till/foundation/KavData.h"
#include "till/foundation/base/TillUi.h"
#include "till/screen/prompts/RunGuarded.h"
#include "till/screen/prompts/WorkProgress.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace norvik {

namespace {

// The type fields each type's page shows: field, label before, label after.
struct OfferTypeField {
    const char *Field;
    const char *Before;
    const char *After;
};

// Gives the input rows of one type's page, top to bottom, with the words that make each row read
// as a sentence. Type 1 reads "Buy [AFTER] Items then Get One Free." and below it "Allow [MAXQTY]
// Free Items on this Offer."
std::vector<OfferTypeField> offerTypeFields(int Type)
{
    switch (Type) {
    case 0:
        return {{"DISC", "", "%  Off on the Selected Days of the Week."}};
    case 1:
        return {{"AFTER", "Buy", "Items then Get One Free."}, {"MAXQTY", "Allow", "Free Items on this Offer."}};
    case 2:
        return {{"AFTER", "Buy", ""}, {"DOLLARS", "Items then Get One for  $", ""},
                {"MAXQTY", "Allow", "Reduced Items on this Offer."}};
    case 3:
        return {{"UNTIL", "The first ", ""}, {"DOLLARS", "for  $", "then Normal Pricing for all Items Purchased Thereafter."}};
    case 4:
        return {{"DOLLARS", "THEN sell the second item for $", ""}};
    case 5:
        return {{"DOLLARS", "THEN sell the combo for $", ""}};
    case 6:
        return {{"DISC", "THEN sell the second item for", "%  Off."}};
    // buildRules asks for types 0 to 7, so this branch serves type 7.
    default:
        return {{"DISC", "THEN sell the combo for", "%  Off."}};
    }
}

const char *const OfferPageDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
// Runs parallel to OfferPageDayNames: one index picks both the caption and the record field, so
// the two arrays must keep the same order.
const char *const OfferPageDayFields[7] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};

} // namespace

TfrmOffers::TfrmOffers(TDM &DM, TStore &Store, TillUi &Ui, Hooks H, EmbedIn embed)
    : TSetupPage(DM, Store, Ui, embed), m_storeRef(Store)
{
    build(std::move(H));
}

TfrmOffers::TfrmOffers(TDM &DM, TStore &Store, TillUi &Ui, Hooks H, QWidget *owner)
    : TSetupPage(DM, Store, Ui, owner), m_storeRef(Store)
{
    build(std::move(H));
}

// Defaulted here, where WorkProgress.h is included, because a unique_ptr needs the complete type
// when it destroys its object.
TfrmOffers::~TfrmOffers() = default;

// Common way in for the page's handlers: Where names the handler for RunGuarded, and Do is the
// work.
void TfrmOffers::guarded(const char *Where, const std::function<void()> &Do)
{
    RunGuarded(Where, Do, &Ui());
}

// Shared by both constructors. The cursor, the binder and m_edit must exist before the tabs are
// built, since buildRules binds its boxes while it creates them.
void TfrmOffers::build(Hooks H)
{
    setObjectName(QStringLiteral("frmOffers"));
    setWindowTitle(QStringLiteral("Offers Editor"));
    m_cursor = &AddCursor();
    m_binder = &AddBinder(*m_cursor);
    // m_edit gets the same cursor as the binder, so typed values and rule-driven changes meet in
    // one record. The two callbacks are moved out of H, which is not used for them again.
    m_edit = std::make_unique<TOfferEdit>(
        TOfferEdit::Parts{DM(), m_storeRef, Ui(), H.Notices, std::move(H.ReloadOffers), std::move(H.AdjustOfferCounts), {}},
        *m_cursor);

    auto *layout = new QVBoxLayout(this);
    Pages = new QTabWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));
    Pages->addTab(buildRules(), QStringLiteral("Rules for Offers"));
    Pages->addTab(buildItems(), QStringLiteral("PLU Item Groups for Offers"));
    // The item tab is repainted each time it is opened, because the group may have been chosen on
    // the rules tab in the meantime.
    connect(Pages, &QTabWidget::currentChanged, this, [this](int Index) {
        if (Index == 1)
            guarded("TfrmOffers.ItemsShow", [this] { showItems(); });
    });
    layout->addWidget(Pages, 1);
    // Must follow buildItems, which creates the Processing label handed over here.
    m_work = std::make_unique<TWorkProgress>(Processing, nullptr);
    m_edit->OnShowProgress = [this](int ProgMin, int ProgPos, int ProgMax) {
        m_work->Step(ProgMin, ProgPos, ProgMax);
    };
    m_edit->OnHideProgress = [this] { m_work->Done(); };
    // An empty field name is treated as a change of the whole record. Otherwise only TYPE and
    // OFFERID repaint, since other fields do not decide which page or group boxes are shown.
    m_cursor->OnDataChange([this](TTableCursor &, const QString &Field) {
        if (!m_loading && (Field.isEmpty() || Field == QLatin1String("TYPE") || Field == QLatin1String("OFFERID")))
            showOffer();
    });
    resize(720, 560);
}

// Gives 0 as long as no progress object exists.
int TfrmOffers::WorkSteps() const
{
    return m_work ? m_work->Steps() : 0;
}

QWidget *TfrmOffers::buildRules()
{
    auto *page = new QWidget(this);
    auto *v = new QVBoxLayout(page);
    auto *form = new QFormLayout;
    OfferName = new QLineEdit(page);
    OfferName->setObjectName(QStringLiteral("OfferName"));
    m_binder->BindEdit(OfferName, QStringLiteral("OFFERNAME"), 25);
    form->addRow(QStringLiteral("Offer Name :"), OfferName);
    ComboBox1 = new QComboBox(page);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    // Entries are added in type order, so the box index is the TYPE number itself, 0 to 7.
    for (int t = 0; t < 8; ++t)
        ComboBox1->addItem(TOfferEdit::TypeName(t));
    // The binder updates the record before the type changes. m_loading holds back the repaints
    // SetType may cause, and showOffer then paints once with the new type.
    connect(ComboBox1, &QComboBox::activated, this, [this](int Type) {
        guarded("TfrmOffers.ComboBox1Change", [this, Type] {
            m_binder->UpdateRecord();
            m_loading = true;
            m_edit->SetType(Type);
            m_loading = false;
            showOffer();
        });
        // Repeated outside the guarded work: if SetType throws and RunGuarded catches it, the
        // reset inside is skipped, and a flag left on would stop the form following the cursor.
        m_loading = false;
    });
    form->addRow(QStringLiteral("Offer Type :"), ComboBox1);
    v->addLayout(form);
    FSLabel = new QLabel(QString::fromLatin1(TOfferEdit::FSLabelText), page);
    FSLabel->setObjectName(QStringLiteral("FSLabel"));
    FSLabel->setStyleSheet(QStringLiteral("color: red"));
    v->addWidget(FSLabel);

    TypePages = new QStackedWidget(page);
    TypePages->setObjectName(QStringLiteral("TypePages"));
    // One page per type, added in order, so that showOffer can use the type as the stack index.
    for (int t = 0; t < 8; ++t) {
        auto *tp = new QWidget(TypePages);
        auto *g = new QGridLayout(tp);
        int row = 0;
        // A field may appear on several pages, as DOLLARS does for types 2 to 5. Each page has its
        // own box bound to it, and the type number in the object name, such as DOLLARS_3, keeps
        // the names apart.
        for (const OfferTypeField &f : offerTypeFields(t)) {
            auto *box = new QLineEdit(tp);
            box->setObjectName(QStringLiteral("%1_%2").arg(QString::fromLatin1(f.Field)).arg(t));
            // The count fields AFTER, MAXQTY and UNTIL pass 2 to BindEdit where the others pass 0,
            // and DOLLARS alone asks for the money prompt.
            const bool small = QByteArray(f.Field) == "AFTER" || QByteArray(f.Field) == "MAXQTY" ||
                               QByteArray(f.Field) == "UNTIL";
            m_binder->BindEdit(box, QString::fromLatin1(f.Field), small ? 2 : 0,
                               QByteArray(f.Field) == "DOLLARS" ? TRecordBinder::Prompt::Money
                                                                : TRecordBinder::Prompt::Auto);
            g->addWidget(new QLabel(QString::fromLatin1(f.Before), tp), row, 0);
            g->addWidget(box, row, 1);
            g->addWidget(new QLabel(QString::fromLatin1(f.After), tp), row, 2);
            ++row;
        }
        // Here row already points below the last input: 2 for type 1 and 3 for type 2, so the
        // check box spans the line under the fields.
        if (t == 1 || t == 2) {
            auto *cheap = new QCheckBox(t == 1 ? QStringLiteral("Cheapest Item for Free.")
                                               : QStringLiteral("Cheapest Item Reduced."),
                                        tp);
            m_binder->BindCheck(cheap, QStringLiteral("CHEAPEST"));
            g->addWidget(cheap, row, 0, 1, 3);
        }
        TypePages->addWidget(tp);
    }
    v->addWidget(TypePages);

    auto *groups = new QGridLayout;
    // Builds one line of label, group box and "Select" button for a record field. Row also decides
    // the object names, so only 0 and 1 make sense. Both widgets are returned because the second
    // line has to be hidden as a whole.
    const auto groupBox = [this, page, groups](int Row, const QString &Label, const QString &Field) {
        auto *box = new QComboBox(page);
        box->setObjectName(Row == 0 ? QStringLiteral("FirstPLUID") : QStringLiteral("SecondPLUID"));
        auto *select = new QPushButton(QStringLiteral("Select"), page);
        select->setObjectName(Row == 0 ? QStringLiteral("CM_SelFirst") : QStringLiteral("CM_SelSecond"));
        connect(box, &QComboBox::activated, this, [this, box, Field] {
            guarded("TfrmOffers.FirstPLUIDChange", [this, box, Field] {
                m_loading = true;
                // Stores the group's id from the item data, not the name shown in the box.
                m_cursor->SetField(Field, box->currentData().toString());
                m_loading = false;
            });
            m_loading = false;
        });
        connect(select, &QPushButton::clicked, this, [this, box] {
            guarded("TfrmOffers.CM_SelFirstClick", [this, box] {
                // With nothing selected currentData is invalid and turns into an empty string, so
                // the user gets the message and stays on this tab.
                const QString id = box->currentData().toString();
                if (id.isEmpty()) {
                    Ui().MessageOk(QString::fromLatin1(NoGroupText), QStringLiteral("Offers"));
                    return;
                }
                // The group must be chosen before the tab changes: the change runs showItems,
                // which paints whatever group m_edit holds at that moment.
                m_edit->ChooseGroup(id);
                Pages->setCurrentIndex(1);
            });
        });
        groups->addWidget(new QLabel(Label, page), Row, 0);
        groups->addWidget(box, Row, 1);
        groups->addWidget(select, Row, 2);
        return std::make_pair(box, select);
    };
    FirstPLUID = groupBox(0, QStringLiteral("For Items in "), QStringLiteral("MIX1")).first;
    const auto second = groupBox(1, QStringLiteral("AND Second Item is in"), QStringLiteral("MIX2"));
    SecondPLUID = second.first;
    // Kept so that showOffer can hide the button together with its box for types with one group.
    CM_SelSecond = second.second;
    v->addLayout(groups);

    auto *buttons = new QHBoxLayout;
    auto *add = new QPushButton(QStringLiteral("Add a New Offer"), page);
    add->setObjectName(QStringLiteral("CM_AddOffer"));
    // Pending input is handed to the record before another offer is added. There is no repaint
    // here; it comes through the cursor's change callback.
    connect(add, &QPushButton::clicked, this, [this] {
        guarded("TfrmOffers.CM_AddOfferClick", [this] {
            m_binder->UpdateRecord();
            m_edit->AddOffer();
        });
    });
    auto *del = new QPushButton(QStringLiteral("Delete This Offer"), page);
    del->setObjectName(QStringLiteral("CM_DeleteOffer"));
    connect(del, &QPushButton::clicked, this, [this] {
        guarded("TfrmOffers.CM_DeleteOfferClick", [this] {
            // The group boxes are refilled only when an offer was really deleted; fillGroupBoxes
            // ends in showOffer, which paints the offer now current.
            if (m_edit->DeleteOffer())
                fillGroupBoxes();
        });
    });
    buttons->addWidget(add);
    buttons->addWidget(del);
    v->addLayout(buttons);
    auto *vip = new QCheckBox(QStringLiteral("Offer only applies to VIP customers"), page);
    vip->setObjectName(QStringLiteral("VIP"));
    m_binder->BindCheck(vip, QStringLiteral("VIP"));
    v->addWidget(vip);

    auto *days = new QGroupBox(QStringLiteral("Select Days on which Offer Applies"), page);
    auto *dl = new QHBoxLayout(days);
    for (int d = 0; d < 7; ++d) {
        auto *box = new QCheckBox(QString::fromLatin1(OfferPageDayNames[d]), days);
        box->setObjectName(QString::fromLatin1(OfferPageDayFields[d]));
        m_binder->BindCheck(box, QString::fromLatin1(OfferPageDayFields[d]));
        dl->addWidget(box);
        Days << box;
    }
    auto *all = new QPushButton(QStringLiteral("All"), days);
    all->setObjectName(QStringLiteral("CM_AllDays"));
    connect(all, &QPushButton::clicked, this, [this] {
        // AllDays works on the record through m_edit, not on the check boxes, so the binder has to
        // refresh them afterwards.
        guarded("TfrmOffers.CM_AllDaysClick", [this] {
            m_edit->AllDays();
            m_binder->Refresh();
        });
    });
    dl->addWidget(all);
    v->addWidget(days);

    Navigator = AddNavigator(*m_cursor, page);
    using A = TDbNavigator::Action;
    // The set has no insert or delete action: those go through the two buttons above, so that
    // m_edit's own AddOffer and DeleteOffer are run.
    Navigator->SetVisibleButtons({A::First, A::Prior, A::Next, A::Last, A::Edit, A::Post, A::Cancel, A::Refresh});
    v->addWidget(Navigator);
    return page;
}

QWidget *TfrmOffers::buildItems()
{
    auto *page = new QWidget(this);
    auto *v = new QVBoxLayout(page);
    auto *top = new QHBoxLayout;
    PLUIDs = new QComboBox(page);
    PLUIDs->setObjectName(QStringLiteral("PLUIDs"));
    connect(PLUIDs, &QComboBox::activated, this, [this] {
        guarded("TfrmOffers.PLUIDsChange", [this] {
            m_edit->ChooseGroup(PLUIDs->currentData().toString());
            showItems();
        });
    });
    top->addWidget(new QLabel(QStringLiteral("PLU Offer Group"), page));
    top->addWidget(PLUIDs, 1);
    // Makes a named button whose click runs Do under guarded. Where is kept as a bare pointer
    // until the click, so it must be a string literal or live as long as the button.
    const auto button = [this, page](const QString &Text, const char *Name, const char *Where,
                                     std::function<void()> Do) {
        auto *b = new QPushButton(Text, page);
        b->setObjectName(QString::fromLatin1(Name));
        connect(b, &QPushButton::clicked, this, [this, Where, Do] { guarded(Where, Do); });
        return b;
    };
    // The boxes are refilled before showItems, which looks up the current group's id among the
    // entries of PLUIDs. The table is repainted even when no group was made.
    top->addWidget(button(QStringLiteral("Add New Group"), "CM_NewPLUGroup", "TfrmOffers.CM_NewPLUGroupClick", [this] {
        if (m_edit->NewGroup())
            fillGroupBoxes();
        showItems();
    }));
    top->addWidget(button(QStringLiteral("Rename Group"), "CM_RenameGroup", "TfrmOffers.CM_RenameGroupClick", [this] {
        if (m_edit->RenameGroup())
            fillGroupBoxes();
    }));
    v->addLayout(top);

    auto *middle = new QHBoxLayout;
    ItemList = new QTableWidget(0, 2, page);
    ItemList->setObjectName(QStringLiteral("ItemList"));
    ItemList->setHorizontalHeaderLabels({QStringLiteral("PLU Number"), QStringLiteral("Caption")});
    ItemList->setSelectionBehavior(QAbstractItemView::SelectRows);
    ItemList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ItemList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ItemList->horizontalHeader()->setStretchLastSection(true);
    ItemList->verticalHeader()->hide();
    middle->addWidget(ItemList, 1);

    PLUSelector = new QGroupBox(QStringLiteral("PLU Selector"), page);
    PLUSelector->setObjectName(QStringLiteral("PLUSelector"));
    auto *g = new QGridLayout(PLUSelector);
    Departments = new QComboBox(PLUSelector);
    Departments->setObjectName(QStringLiteral("Departments"));
    Groups = new QComboBox(PLUSelector);
    Groups->setObjectName(QStringLiteral("Groups"));
    DescCondition = new QComboBox(PLUSelector);
    NumCondition = new QComboBox(PLUSelector);
    // The order must match the values of TOfferEdit::Match, because the index is cast straight to
    // that type below.
    for (QComboBox *c : {DescCondition, NumCondition})
        c->addItems({QStringLiteral("Starts With"), QStringLiteral("Contains"), QStringLiteral("Ends With")});
    DescCondition->setObjectName(QStringLiteral("DescCondition"));
    NumCondition->setObjectName(QStringLiteral("NumCondition"));
    DescText = new QLineEdit(PLUSelector);
    DescText->setObjectName(QStringLiteral("DescText"));
    NumText = new QLineEdit(PLUSelector);
    NumText->setObjectName(QStringLiteral("NumText"));
    const auto match = [](QComboBox *c) { return static_cast<TOfferEdit::Match>(c->currentIndex()); };
    g->addWidget(new QLabel(QStringLiteral("Add PLU items belonging to the selected Department"), PLUSelector), 0, 0, 1, 2);
    g->addWidget(Departments, 1, 0);
    g->addWidget(button(QStringLiteral("Add"), "CM_AddDept", "TfrmOffers.CM_AddDeptClick", [this] {
        // The index is -1 when there is no department, and then nothing is added. Otherwise it
        // picks the number at the same position in m_deptNumbers, which ShowChild fills along with
        // the names.
        if (Departments->currentIndex() >= 0)
            m_edit->AddByDepartment(m_deptNumbers.value(Departments->currentIndex()));
        added();
    }), 1, 1);
    g->addWidget(new QLabel(QStringLiteral("Add PLU items belonging to the selected Group"), PLUSelector), 2, 0, 1, 2);
    g->addWidget(Groups, 3, 0);
    g->addWidget(button(QStringLiteral("Add"), "CM_AddGroup", "TfrmOffers.CM_AddGroupClick", [this] {
        // Same pairing as for departments, here with m_groupNumbers.
        if (Groups->currentIndex() >= 0)
            m_edit->AddByGroup(m_groupNumbers.value(Groups->currentIndex()));
        added();
    }), 3, 1);
    g->addWidget(new QLabel(QStringLiteral("Add PLU items where the Description"), PLUSelector), 4, 0, 1, 2);
    g->addWidget(DescCondition, 5, 0);
    g->addWidget(DescText, 6, 0);
    g->addWidget(button(QStringLiteral("Add"), "CM_AddDesc", "TfrmOffers.CM_AddDescClick", [this, match] {
        m_edit->AddByDescription(match(DescCondition), DescText->text());
        added();
    }), 6, 1);
    g->addWidget(new QLabel(QStringLiteral("Add PLU items where the PLU Number"), PLUSelector), 7, 0, 1, 2);
    g->addWidget(NumCondition, 8, 0);
    g->addWidget(NumText, 9, 0);
    g->addWidget(button(QStringLiteral("Add"), "CM_AddNum", "TfrmOffers.CM_AddNumClick", [this, match] {
        m_edit->AddByNumber(match(NumCondition), NumText->text());
        added();
    }), 9, 1);
    SkipOthers = new QCheckBox(QStringLiteral("Skip PLU items belonging to another PLU offer Group"), PLUSelector);
    SkipOthers->setObjectName(QStringLiteral("SkipOthers"));
    SkipOthers->setChecked(true);
    // Connected after the box is ticked, so SetSkip hears of later changes only, not of the
    // initial state.
    connect(SkipOthers, &QCheckBox::toggled, this, [this](bool On) { m_edit->SetSkip(On); });
    AutoHide = new QCheckBox(QStringLiteral("Auto Hide After Selecting Items"), PLUSelector);
    AutoHide->setObjectName(QStringLiteral("AutoHide"));
    AutoHide->setChecked(true);
    g->addWidget(SkipOthers, 10, 0, 1, 2);
    g->addWidget(AutoHide, 11, 0, 1, 2);
    // Only hides the selector; the "Add" buttons have already done their work by then.
    g->addWidget(button(QStringLiteral("Done with Adding"), "CM_AddDone", "TfrmOffers.CM_AddDoneClick",
                        [this] { PLUSelector->hide(); }), 12, 0, 1, 2);
    PLUSelector->hide();
    middle->addWidget(PLUSelector);
    v->addLayout(middle, 1);
    // Starts hidden and is driven by the TWorkProgress that build creates around it.
    Processing = new QLabel(QStringLiteral("Processing . . ."), page);
    Processing->setObjectName(QStringLiteral("Processing"));
    Processing->setAccessibleName(Processing->text());
    Processing->setAlignment(Qt::AlignCenter);
    Processing->hide();
    v->addWidget(Processing);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(button(QStringLiteral("Select All"), "CM_SelSet", "TfrmOffers.CM_SelSetClick",
                             [this] { ItemList->selectAll(); }));
    bottom->addWidget(button(QStringLiteral("Remove Selected PLU Items"), "CM_SelClear", "TfrmOffers.CM_SelClearClick",
                             [this] {
        // Copies the table's selection into m_edit's marks. This relies on row r of the table
        // being item r of Items(), as showItems paints it.
        const auto rows = ItemList->selectionModel()->selectedRows();
        for (const QModelIndex &i : rows)
            m_edit->Select(i.row(), true);
        m_edit->RemoveSelected();
        // Clears the marks on whatever items are left, so that a later removal starts with none
        // set.
        for (int r = 0; r < static_cast<int>(m_edit->Items().size()); ++r)
            m_edit->Select(r, false);
        // Refilling empties PLUIDs and loses its selection; showItems must come after it to select
        // the current group again.
        fillGroupBoxes();
        showItems();
    }));
    bottom->addWidget(button(QStringLiteral("Sort by PLU Number"), "CM_PLUSort", "TfrmOffers.CM_PLUSortClick",
                             [this] { sortItems(true); }));
    bottom->addWidget(button(QStringLiteral("Sort by Caption"), "CM_CaptionSort", "TfrmOffers.CM_CaptionSortClick",
                             [this] { sortItems(false); }));
    bottom->addWidget(button(QStringLiteral("Add Items"), "CM_AddPLU", "TfrmOffers.CM_AddPLUClick",
                             [this] { PLUSelector->show(); }));
    v->addLayout(bottom);
    return page;
}

// Common end of the four "Add" buttons. It runs even when nothing was added, so with AutoHide
// ticked the selector closes in that case too.
void TfrmOffers::added()
{
    if (AutoHide->isChecked())
        PLUSelector->hide();
    showItems();
}

// Refills the three group boxes and then repaints the offer. Filling an emptied box makes its
// first entry current, so showOffer is needed to bring back the groups the record names.
void TfrmOffers::fillGroupBoxes()
{
    m_loading = true;
    const QStringList groups = m_edit->Groups();
    for (QComboBox *box : {FirstPLUID, SecondPLUID, PLUIDs}) {
        box->clear();
        for (const QString &pair : groups)
            box->addItem(pair.section(u'=', 1), pair.section(u'=', 0, 0));
    }
    m_loading = false;
    showOffer();
}

// Sets the widgets that are not bound to the record: the type box, its page, the second group
// line, the FSLabel notice and both group selections. It raises and lowers m_loading itself, so a
// caller must not count on the flag staying set afterwards.
void TfrmOffers::showOffer()
{
    m_loading = true;
    // Without an open cursor or a current record the form falls back to type 0 with no group
    // selected.
    const bool any = m_cursor->Active() && m_cursor->RecNo() != 0;
    // Text that is no number reads as 0, and the clamp keeps the index within the eight pages: "9"
    // gives 7.
    const int type = any ? std::clamp(m_edit->Field(QStringLiteral("TYPE")).trimmed().toInt(), 0, 7) : 0;
    ComboBox1->setCurrentIndex(type);
    TypePages->setCurrentIndex(type);
    const bool two = TOfferEdit::GroupCount(type) == 2;
    SecondPLUID->setVisible(two);
    CM_SelSecond->setVisible(two);
    FSLabel->setVisible(m_edit->IsFSOffer());
    // The id is trimmed because findData looks for an exact match. An id that is not in the list
    // gives -1 and leaves the box blank instead of showing a wrong group.
    FirstPLUID->setCurrentIndex(any ? FirstPLUID->findData(m_edit->Field(QStringLiteral("MIX1")).trimmed()) : -1);
    SecondPLUID->setCurrentIndex(any ? SecondPLUID->findData(m_edit->Field(QStringLiteral("MIX2")).trimmed()) : -1);
    m_loading = false;
}

void TfrmOffers::showItems()
{
    // When no group is chosen yet, the current offer's first group is taken, or else the first in
    // the list. With no groups at all nothing is chosen.
    if (m_edit->CurrentGroup().isEmpty() && PLUIDs->count() > 0) {
        const QString first = FirstPLUID->currentIndex() >= 0 ? FirstPLUID->currentData().toString()
                                                               : PLUIDs->itemData(0).toString();
        m_edit->ChooseGroup(first);
    }
    PLUIDs->setCurrentIndex(PLUIDs->findData(m_edit->CurrentGroup()));
    // Fetched only after the group is settled, since ChooseGroup decides which items are listed.
    const auto &rows = m_edit->Items();
    ItemList->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        auto *number = new QTableWidgetItem(rows[static_cast<size_t>(r)].Number.trimmed());
        number->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        ItemList->setItem(r, 0, number);
        ItemList->setItem(r, 1, new QTableWidgetItem(rows[static_cast<size_t>(r)].Caption));
    }
}

void TfrmOffers::sortItems(bool ByNumber)
{
    // The items are sorted in m_edit and not in the table widget, so row numbers still match
    // Items() when selected rows are removed.
    m_edit->SortItems(ByNumber);
    showItems();
}

void TfrmOffers::ShowChild()
{
    // A cursor that is still open is left as it is, so showing the page again does not run Show a
    // second time.
    if (!m_cursor->Active())
        m_edit->Show();
    QStringList names;
    // The numbers are cleared and filled together with the names, so that a box index finds its
    // own department or group number.
    m_deptNumbers.clear();
    DM().AddDepartments(names, &m_deptNumbers);
    Departments->clear();
    Departments->addItems(names);
    names.clear();
    m_groupNumbers.clear();
    DM().AddGroups(names, &m_groupNumbers);
    Groups->clear();
    Groups->addItems(names);
    // The starting conditions are "Contains" for descriptions and "Starts With" for PLU numbers.
    DescCondition->setCurrentIndex(1);
    NumCondition->setCurrentIndex(0);
    Pages->setCurrentIndex(0);
    // Comes after Show, so that the group list and the offer are read from an opened m_edit.
    fillGroupBoxes();
    TSetupPage::ShowChild();
}

// The order matters: the binder updates the record, Post follows while the cursor is still open,
// and m_edit is closed last, after the base class has done its own closing.
void TfrmOffers::CloseChild()
{
    m_binder->UpdateRecord();
    m_edit->Post();
    TSetupPage::CloseChild();
    m_edit->Close();
}

} // namespace norvik
