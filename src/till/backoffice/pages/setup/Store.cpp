/*
 * Turns the option definitions of TStoreOptions into a tabbed settings page and keeps widgets and
 * options in step. makeControl creates the widget for a definition and enters it in m_controls by
 * name. A user's edit goes through store into the options, and a value the options report as
 * changed comes back through OnChanged to show. m_showing is set while values are put into
 * widgets, so that their change signals are not stored as edits. ShowChild loads the values, and
 * CloseChild saves them before the base class closes.
 */
#include "Store.h"

#include "till/backoffice/toolkit/EditPrompts.h"
#include "core/base/Exceptions.h"
#include "till/backoffice/data/cursor/StoredText.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/TillUi.h"
#include "till/foundation/base/MoneyText.h"
#include "till/screen/prompts/RunGuarded.h"
#include "till/screen/start/TfSplash.h"
#include "till/screen/prompts/WorkProgress.h"
#include "widgets/ClickFilter.h"
#include "widgets/FormLook.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

namespace norvik {

namespace {

using K = TStoreOptions::Kind;

// Names that go on the areas face of the "Areas / Layby" tab. buildAreas puts a control of that
// tab whose name is absent here on the layby face, so a new area option has to be listed here too.
const QStringList AreaPageControls{"ID_Area1",        "ID_Area2",      "ID_Area3",          "ID_Area4",
                                   "ID_Area5",        "ID_OptGetCovers", "ID_OptGetSeat", "chGetSeatEachItem",
                                   "ID_OptTableClean", "ID_OptTableDemand"};
// The order is also that of the characters in the ID_DiscDays value: the first is for Sunday, the
// last for Saturday.
const QStringList DayNames{"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

} // namespace

TfStore::TfStore(FoundationModules &Foundation, TDM &DM, QWidget *owner)
    : TSetupPage(DM, Foundation.Store(), Foundation.Ui(), owner)
    , m_foundation(Foundation)
{
    build();
}

TfStore::TfStore(FoundationModules &Foundation, TDM &DM, EmbedIn embed)
    : TSetupPage(DM, Foundation.Store(), Foundation.Ui(), embed)
    , m_foundation(Foundation)
{
    build();
}

TfStore::~TfStore() = default;

void TfStore::build()
{
    m_options = std::make_unique<TStoreOptions>(DM(), m_foundation.Store(), m_foundation.Ini(), m_foundation.LIni(),
                                                m_foundation.Paths(), Ui());
    m_options->OnChanged = [this](const QString &name) { show(name); };
    setObjectName(QStringLiteral("fStore"));
    setWindowTitle(QStringLiteral("Setup Store Options"));
    QPalette face = palette();
    face.setColor(QPalette::Window, sysColour(SysColour::BtnFace));
    setPalette(face);
    setAutoFillBackground(true);

    auto *layout = new QVBoxLayout(this);
    Pages1 = new QTabWidget(this);
    Pages1->setObjectName(QStringLiteral("Pages1"));
    // Tabs are added in TabNames order because pagesChange uses a name's position in that list as
    // the tab index.
    for (const QString &tab : TStoreOptions::TabNames())
        Pages1->addTab(buildTab(tab), tab);
    layout->addWidget(Pages1, 1);

    BottomPanel = new QWidget(this);
    BottomPanel->setObjectName(QStringLiteral("BottomPanel"));
    auto *bottom = new QHBoxLayout(BottomPanel);
    bottom->addWidget(makeControl(*m_options->Find(QStringLiteral("ID_TouchScreen")), BottomPanel));
    bottom->addStretch();
    CM_OK = new QPushButton(QStringLiteral("OK"), BottomPanel);
    CM_OK->setObjectName(QStringLiteral("CM_OK"));
    CM_Cancel = new QPushButton(QStringLiteral("Cancel"), BottomPanel);
    CM_Cancel->setObjectName(QStringLiteral("CM_Cancel"));
    for (QPushButton *b : {CM_OK, CM_Cancel}) {
        // Enter in a dialog presses an auto-default button, which here would save and close the
        // page while the user is still typing.
        b->setAutoDefault(false);
        QFont f = b->font();
        f.setPointSize(12);
        b->setFont(f);
        bottom->addWidget(b);
        // Both save: the page's close does.
        connect(b, &QPushButton::clicked, this,
                [this] { RunGuarded("TfStore.CM_OKClick", [this] { CloseChild(); }, &Ui()); });
    }
    layout->addWidget(BottomPanel);
    // Connected after the tabs are in, as adding the first tab already emits currentChanged,
    // before AreaBook exists. While m_showing is set the handler does nothing; the loading code
    // calls pagesChange itself afterwards.
    connect(Pages1, &QTabWidget::currentChanged, this, [this] {
        if (!m_showing)
            RunGuarded("TfStore.Pages1Change", [this] { pagesChange(); }, &Ui());
    });
    resize(760, 600);
}

// Creates the widget for a definition, wires its change signal and registers it under the
// definition's name, where show looks it up. Signals such as toggled and textChanged also fire
// when show sets a value, which is why store checks m_showing. Labels just display and have
// nothing wired.
QWidget *TfStore::makeControl(const TStoreOptions::ControlDef &Def, QWidget *Parent)
{
    const QString name = Def.Name;
    QWidget *w = nullptr;
    switch (Def.K) {
    case K::Label: {
        auto *label = new QLabel(Parent);
        w = label;
        break;
    }
    case K::Check: {
        auto *box = new QCheckBox(Def.Caption, Parent);
        connect(box, &QCheckBox::toggled, this,
                [this, name](bool on) { store(name, on ? QStringLiteral("1") : QStringLiteral("0")); });
        w = box;
        break;
    }
    case K::Spin: {
        auto *spin = new QSpinBox(Parent);
        // The range is set before the signal is connected: with a low limit above 0, setRange
        // moves the value up from 0 and emits valueChanged, which would otherwise be stored as an
        // edit.
        spin->setRange(Def.Low, Def.High);
        connect(spin, &QSpinBox::valueChanged, this, [this, name](int v) { store(name, QString::number(v)); });
        w = spin;
        break;
    }
    case K::Choice: {
        auto *combo = new QComboBox(Parent);
        for (const QString &item : Def.Items)
            combo->addItem(item);
        // activated fires for a user's choice and not for setCurrentIndex, so show cannot trigger
        // it.
        connect(combo, &QComboBox::activated, this, [this, name, combo](int i) {
            // show refills the store and offer lists with the full entry as item data, which for
            // offers differs from the text. The other lists carry no data and store the position,
            // so choosing the third item stores "2".
            const QString entry = combo->itemData(i).isValid() ? combo->itemData(i).toString() : combo->itemText(i);
            RunGuarded("TfStore.ListChange", [&] {
                if (name == u"ID_StoreNum")
                    m_options->ChangeStore(entry);
                else if (name == u"cmbFS_Offer")
                    m_options->ChangeOffer(entry);
                else
                    store(name, QString::number(i));
            }, &Ui());
        });
        w = combo;
        break;
    }
    default: {
        if (name == u"ID_DiscDays") {
            auto *days = new QWidget(Parent);
            auto *row = new QVBoxLayout(days);
            row->setContentsMargins(0, 0, 0, 0);
            for (int i = 0; i < 7; ++i) {
                auto *day = new QCheckBox(DayNames[i], days);
                day->setObjectName(QStringLiteral("ID_DiscDays_") + DayNames[i]);
                row->addWidget(day);
                connect(day, &QCheckBox::toggled, this, [this, days] {
                    // The whole value is rebuilt on each tick. findChildren returns the boxes in
                    // the order they were created, Sunday first, so Monday and Friday ticked give
                    // "0100010".
                    QString ticks;
                    for (QCheckBox *d : days->findChildren<QCheckBox *>())
                        ticks += d->isChecked() ? u'1' : u'0';
                    store(QStringLiteral("ID_DiscDays"), ticks);
                });
            }
            w = days;
            break;
        }
        auto *edit = new QLineEdit(Parent);
        if (Def.MaxLength > 0)
            edit->setMaxLength(Def.MaxLength);
        connect(edit, &QLineEdit::textChanged, this, [this, name](const QString &t) { store(name, t); });
        if (name == u"ID_ShopperAddress") {
            // Read-only stops typing, but setText still works and emits textChanged, so the new
            // address reaches the options through store before TestConnection runs. An unchanged
            // answer starts no test.
            edit->setReadOnly(true);
            new ClickFilter(edit, [this, edit] {
                RunGuarded("TfStore.ID_ShopperAddressClick", [this, edit] {
                    const QString answer = StoredText::PromptText(Ui(), edit->text(), edit->maxLength(),
                                                                  QStringLiteral("Enter String"));
                    if (answer != edit->text()) {
                        edit->setText(answer);
                        m_options->TestConnection();
                    }
                }, &Ui());
            }, ClickFilter::Release::Taken);
        } else if (name == u"ID_FSLimit") {
            edit->setReadOnly(true);
            new ClickFilter(edit, [this, edit] {
                RunGuarded("TfStore.ID_FSLimitClick", [this, edit] {
                    // The displayed text gives the starting amount and takes the result back with
                    // a dollar sign and two decimals, so 25 becomes "$25.00". That text is parsed
                    // again on the next click, so ParseMoney has to accept this form.
                    const Currency amount =
                        Ui().KeyBoardMoney(ParseMoney(edit->text()), QStringLiteral("Shopper Limit"));
                    edit->setText(QLatin1Char('$') + QString::fromStdString(amount.toFixed(2)));
                }, &Ui());
            }, ClickFilter::Release::Taken);
        } else if (name != u"ID_OptRefNoName") {
            // The reference field's name is typed directly.
            const TEditPrompts::Kind kind = Def.K == K::Percent  ? TEditPrompts::Kind::Percent
                                            : Def.K == K::Number ? TEditPrompts::Kind::Number
                                                                 : TEditPrompts::Kind::Text;
            Prompts().Attach(edit, kind);
        }
        w = edit;
        break;
    }
    }
    w->setObjectName(name);
    w->setAccessibleName(Def.Caption);
    m_controls.insert(name, w);
    return w;
}

void TfStore::CM_FindPathClick()
{
    // Saved first, because the reload after the move replaces the values on the page and would
    // drop unsaved edits.
    if (!m_options->Save())
        return;
    const QString shown = m_options->Get(QStringLiteral("ID_DataPath"));
    const QString file = ChooseDataFile ? ChooseDataFile(shown)
                                        : QFileDialog::getOpenFileName(this, QStringLiteral("Data Path"), shown,
                                                                       QStringLiteral("Data tables (*.dbf *.DBF)"),
                                                                       nullptr, QFileDialog::DontUseNativeDialog);
    if (file.isEmpty())
        return;
    // Just the folder of the chosen file matters. absolutePath leaves off the closing slash, which
    // is added before the text comparison with the current path: /data/shop2/plu.dbf gives
    // /data/shop2/.
    QString folder = QFileInfo(file).absolutePath();
    if (!folder.endsWith(u'/'))
        folder += u'/';
    if (folder == shown)
        return;
    {
        // The splash stays painted while the till moves to the other folder.
        TfSplash splash(this);
        TWorkProgress work(&splash, splash.Gauge);
        work.Step(-1, -1, -1);
        DM().SetDataPath(folder);
        work.Step(-1, -1, -1);
        LastWorkSteps = work.Steps();
    }
    // Filling the widgets must not count as editing. The flag is also cleared when Load throws:
    // left set, it would make store drop later edits without a message.
    m_showing = true;
    try {
        m_options->Load();
        showAll();
    } catch (...) {
        m_showing = false;
        throw;
    }
    m_showing = false;
    pagesChange();
    update();
}

QWidget *TfStore::buildTab(const QString &Tab)
{
    if (Tab == u"Rates")
        return buildRates();
    if (Tab == u"Areas / Layby")
        return buildAreas();
    if (Tab == u"Receipt Msgs")
        return buildMessages(true);
    if (Tab == u"Bill Msgs")
        return buildMessages(false);
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);
    int row = 0;
    int column = 0;
    for (const TStoreOptions::ControlDef &d : m_options->Controls()) {
        if (d.Tab != Tab)
            continue;
        QWidget *w = makeControl(d, page);
        if (d.K == K::Check) {
            grid->addWidget(w, row, column, 1, 2);
        } else {
            grid->addWidget(new QLabel(d.Caption, page), row, column);
            grid->addWidget(w, row, column + 1);
        }
        if (d.Name == u"ID_DataPath") {
            CM_FindPath = new QPushButton(QStringLiteral("..."), page);
            CM_FindPath->setObjectName(QStringLiteral("CM_FindPath"));
            CM_FindPath->setAccessibleName(QStringLiteral("Find Data Path"));
            CM_FindPath->setAutoDefault(false);
            grid->addWidget(CM_FindPath, row, column + 2);
            connect(CM_FindPath, &QPushButton::clicked, this,
                    [this] { RunGuarded("TfStore.CM_FindPathClick", [this] { CM_FindPathClick(); }, &Ui()); });
        }
        // Twelve rows fill a block of three grid columns: caption, control and room for the path
        // button. The thirteenth control starts at row 0, column 3.
        if (++row >= 12) {
            row = 0;
            column += 3;
        }
    }
    if (Tab == u"Kitchen Printing")
        grid->addWidget(new QLabel(QStringLiteral("Note : Kitchen prints are ALWAYS ordered by the Priority level as "
                                                  "set in the PLU Details"),
                                   page),
                        12, 0, 1, 6);
    grid->setRowStretch(13, 1);
    return page;
}

QWidget *TfStore::buildRates()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *buttons = new QHBoxLayout;
    for (int n = 1; n <= 10; ++n) {
        auto *b = new QPushButton(QString::number(n), page);
        // Buttons 1 to 5 are SB_Disc1 to SB_Disc5, and 6 to 10 are RzBitBtn1 to RzBitBtn5, so
        // button 7 is RzBitBtn2.
        b->setObjectName(n <= 5 ? QStringLiteral("SB_Disc") + QString::number(n)
                                : QStringLiteral("RzBitBtn") + QString::number(n - 5));
        b->setCheckable(true);
        b->setAutoExclusive(true);
        b->setProperty("Tag", n);
        connect(b, &QPushButton::clicked, this, [this, n] {
            RunGuarded("TfStore.SB_Disc1Click", [this, n] { m_options->ShowDiscount(n); }, &Ui());
        });
        m_controls.insert(b->objectName(), b);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    auto *grid = new QGridLayout;
    int row = 0;
    for (const TStoreOptions::ControlDef &d : m_options->Controls()) {
        if (d.Tab != u"Rates")
            continue;
        grid->addWidget(new QLabel(d.Caption, page), row, 0);
        grid->addWidget(makeControl(d, page), row, 1);
        ++row;
    }
    layout->addLayout(grid);
    layout->addWidget(new QLabel(QStringLiteral("Discounts are only applied if there is no prior discount,\n"
                                                "and the item is marked as discountable."),
                                 page));
    layout->addStretch();
    return page;
}

QWidget *TfStore::buildAreas()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    AreaBook = new QStackedWidget(page);
    AreaBook->setObjectName(QStringLiteral("AreaBook"));
    // The areas face is added first and so has index 0, the layby face index 1; pagesChange
    // selects them by these numbers.
    for (const bool area : {true, false}) {
        auto *face = new QWidget(AreaBook);
        face->setObjectName(area ? QStringLiteral("Area") : QStringLiteral("Layby"));
        auto *grid = new QGridLayout(face);
        int row = 0;
        if (area)
            grid->addWidget(new QLabel(QStringLiteral("Five selling areas may be defined for the Table Tracking "
                                                      "Suspend / Resume mode (under the General tab)."),
                                       face),
                            row++, 0, 1, 2);
        for (const TStoreOptions::ControlDef &d : m_options->Controls()) {
            // With area true this takes the listed names, with false the rest, so a control of the
            // tab lands on exactly one face.
            if (d.Tab != u"Areas / Layby" || AreaPageControls.contains(d.Name) != area)
                continue;
            QWidget *w = makeControl(d, face);
            if (d.K == K::Check) {
                grid->addWidget(w, row, 0, 1, 2);
            } else {
                grid->addWidget(new QLabel(d.Caption, face), row, 0);
                grid->addWidget(w, row, 1);
            }
            ++row;
        }
        grid->setRowStretch(row, 1);
        AreaBook->addWidget(face);
    }
    layout->addWidget(AreaBook);
    return page;
}

// Receipt gives 13 message lines in two groups, otherwise there are 10 bill lines. The two local
// lambdas hold references and are called just in here; the click handler outlives this call, so it
// copies its tag.
QWidget *TfStore::buildMessages(bool Receipt)
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    const auto line = [&](QGridLayout *grid, int row, int n, int label, bool withBill) {
        const QString edit = Receipt ? "ID_InvMsg" + QString::number(n) : "eBillMsg" + QString::number(n);
        const QString tall = Receipt ? "ID_InvEx" + QString::number(n) : "chBillTall" + QString::number(n);
        grid->addWidget(new QLabel(QString::number(label), page), row, 0);
        grid->addWidget(makeControl(*m_options->Find(edit), page), row, 1);
        // The cast holds as long as these options are defined as Check, the kind for which
        // makeControl returns a QCheckBox.
        auto *tallBox = static_cast<QCheckBox *>(makeControl(*m_options->Find(tall), page));
        tallBox->setText(QStringLiteral("Tall"));
        grid->addWidget(tallBox, row, 2);
        if (withBill) {
            auto *bill = static_cast<QCheckBox *>(
                makeControl(*m_options->Find("ID_InvBill" + QString::number(n)), page));
            bill->setText(QStringLiteral("Bill"));
            grid->addWidget(bill, row, 3);
        }
        const int tag = Receipt ? n : n + 13;
        auto *center = new QPushButton(QStringLiteral("Center"), page);
        center->setObjectName(QStringLiteral("Center") + QString::number(tag));
        center->setAccessibleName(QStringLiteral("Center ") + m_options->Find(edit)->Caption);
        center->setProperty("Tag", tag);
        connect(center, &QPushButton::clicked, this, [this, tag] {
            RunGuarded("TfStore.RzBitBtn26Click", [this, tag] { m_options->Center(tag); }, &Ui());
        });
        grid->addWidget(center, row, 4);
    };
    const auto group = [&](const QString &title, int first, int last, bool withBill) {
        auto *box = new QGroupBox(title, page);
        auto *grid = new QGridLayout(box);
        for (int n = first; n <= last; ++n)
            line(grid, n - first, n, n - first + 1, withBill);
        grid->setColumnStretch(1, 1);
        layout->addWidget(box);
    };
    if (Receipt) {
        group(QStringLiteral(" Top Receipt Message "), 1, 5, true);
        group(QStringLiteral(" Bottom Receipt Message "), 6, 13, false);
    } else {
        group(QStringLiteral(" Bottom Bill Message "), 1, 10, false);
    }
    layout->addStretch();
    return page;
}

void TfStore::store(const QString &Name, const QString &Value)
{
    if (m_showing)
        return;
    RunGuarded("TfStore.Change", [&] {
        m_options->Set(Name, Value);
        // Both follow-ups need the new value, so they come after Set. The industry can change
        // which face and caption the areas tab has, so pagesChange works them out again.
        if (Name == u"ID_ShopperLocal" && isVisible())
            m_options->TestConnection();
        else if (Name == u"ID_Industry")
            pagesChange();
    }, &Ui());
}

void TfStore::show(const QString &Name)
{
    QWidget *w = m_controls.value(Name);
    if (!w)
        return;
    // showAll is called with the flag already set. Restoring the earlier state instead of clearing
    // it keeps the guard up until the whole page is filled.
    const bool was = m_showing;
    m_showing = true;
    const TStoreOptions::ControlDef *d = m_options->Find(Name);
    const QString v = m_options->Get(Name);
    if (auto *edit = qobject_cast<QLineEdit *>(w)) {
        edit->setText(v);
    } else if (auto *label = qobject_cast<QLabel *>(w)) {
        label->setText(v);
    } else if (auto *check = qobject_cast<QCheckBox *>(w)) {
        check->setChecked(v == u"1");
    } else if (auto *spin = qobject_cast<QSpinBox *>(w)) {
        spin->setValue(v.toInt());
    } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
        if (Name == u"ID_StoreNum" || Name == u"cmbFS_Offer") {
            // Refilled from the definition's current items. An offer entry "3=Summer" shows
            // "Summer" but keeps the whole entry as data, which the choice handler passes on. A
            // value not in the list gives index -1, so nothing is selected.
            combo->clear();
            for (const QString &entry : d->Items)
                combo->addItem(Name == u"cmbFS_Offer" ? entry.section(u'=', 1) : entry, entry);
            combo->setCurrentIndex(int(d->Items.indexOf(v)));
        } else {
            combo->setCurrentIndex(v.toInt());
        }
    } else if (Name == u"ID_DiscDays") {
        // A box that changes emits toggled while the others are still half set; m_showing keeps
        // those mixed values out of the options. A value shorter than seven characters leaves the
        // remaining days unticked.
        const QList<QCheckBox *> days = w->findChildren<QCheckBox *>();
        for (int i = 0; i < days.size(); ++i)
            days[i]->setChecked(i < v.size() && v[i] == u'1');
    }
    m_showing = was;
}

void TfStore::showAll()
{
    for (const TStoreOptions::ControlDef &d : m_options->Controls())
        show(d.Name);
    if (auto *dontPrint = qobject_cast<QCheckBox *>(m_controls.value(QStringLiteral("cbDontPrint"))))
        dontPrint->setText(m_options->DontPrintCaption());
    // setChecked emits toggled but not clicked, so this marks the button without calling
    // ShowDiscount.
    if (auto *first = qobject_cast<QPushButton *>(m_controls.value(QStringLiteral("SB_Disc1"))))
        first->setChecked(true);
}

void TfStore::pagesChange()
{
    const QString caption = m_options->AreaTabCaption();
    // Looked up in TabNames rather than by tab text, because the text of this tab is replaced
    // below.
    const int areas = int(TStoreOptions::TabNames().indexOf(QStringLiteral("Areas / Layby")));
    AreaBook->setCurrentIndex(caption == u"Tables" ? 0 : 1);
    Pages1->setTabText(areas, caption);
    // A hidden page starts no connection test.
    if (Pages1->currentIndex() == int(TStoreOptions::TabNames().indexOf(QStringLiteral("Frequent Shopper"))) &&
        isVisible())
        m_options->TestConnection();
}

void TfStore::ShowChild()
{
    m_showing = true;
    try {
        m_options->Load();
        showAll();
        // Still under the flag, so the tab handler stays quiet; pagesChange is called once below
        // instead.
        Pages1->setCurrentIndex(0);
    } catch (...) {
        m_showing = false;
        throw;
    }
    m_showing = false;
    pagesChange();
    if (Embedded()) {
        CM_OK->hide();
        CM_Cancel->hide();
    } else {
        CM_OK->show();
        CM_Cancel->show();
    }
    TSetupPage::ShowChild();
}

void TfStore::CloseChild()
{
    // The throw comes before the base close, so after a refused save the base class's part has not
    // run and the caller sees the close as aborted.
    if (!m_options->Save())
        throw SilentAbort("store options refused");
    TSetupPage::CloseChild();
}

} // namespace norvik
