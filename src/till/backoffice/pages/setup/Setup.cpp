/*
 * Runs the full-screen setup form: a list of entries on the left, and on the right a sub list or
 * one embedded page. A click on either list goes to SelectSetupItem(), which shows a sub list,
 * runs an editor or makes a page from the back office's registry. m_page is the open page and
 * m_last the entry last chosen, and the two must change together. An open page has to agree to
 * close before anything replaces it; it refuses by throwing, which ends the step with m_page and
 * m_last unchanged. Every way out of the form passes through closeSetup().
 */
#include "Setup.h"

#include "core/base/Exceptions.h"
#include "core/base/MiscFuncs.h"
#include "till/backoffice/toolkit/BackOfficeModule.h"
#include "till/app/TillModules.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/base/TillUi.h"
#include "till/sale/menus/KavMenu.h"
#include "till/sale/modules/SaleModules.h"
#include "till/screen/prompts/ChildForm.h"
#include "till/screen/prompts/RunGuarded.h"

#include <QCloseEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QListWidget>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace norvik {

namespace {

const QColor Face(203, 238, 250);
// Must match the last text in MainEntries() exactly: both the painting and the click handling
// recognise the entry by it.
const QString CloseSetup = QStringLiteral("Close Setup");

// The entries of both lists: a gradient push button, white text, a white frame when selected;
// "Close Setup" a plain button with black text.
class EntryDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Draws the whole row itself without the base class. If the view gives no widget there is no
    // style, and only the bevel is left out.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QString text = index.data(Qt::DisplayRole).toString();
        const QRect r = option.rect;
        painter->save();
        painter->fillRect(r, Face);
        QStyleOptionButton button;
        button.state = QStyle::State_Enabled | QStyle::State_Raised;
        QStyle *style = option.widget ? option.widget->style() : nullptr;
        QColor textColour = Qt::black;
        if (text == CloseSetup) {
            button.rect = r.adjusted(0, 2, 0, -2);
            if (style)
                style->drawControl(QStyle::CE_PushButtonBevel, &button, painter, option.widget);
        } else {
            button.rect = r.adjusted(0, 2, 0, -2);
            if (style)
                style->drawControl(QStyle::CE_PushButtonBevel, &button, painter, option.widget);
            // The gradient is set two pixels inside the bevel so that its edge stays visible: a 70
            // pixel row has a 66 pixel button and a 62 pixel gradient.
            const QRect inner = button.rect.adjusted(2, 2, -2, -2);
            QLinearGradient fade(inner.topLeft(), inner.bottomLeft());
            fade.setColorAt(0, QColor(0, 0, 0));
            fade.setColorAt(1, QColor(18, 0, 183));
            painter->fillRect(inner, fade);
            if (option.state & QStyle::State_Selected) {
                painter->setPen(QPen(Qt::white, 3));
                painter->drawRect(r.adjusted(4, 6, -4, -6));
            }
            textColour = Qt::white;
        }
        painter->setPen(textColour);
        QFont f = option.font;
        f.setBold(true);
        f.setPointSize(12);
        painter->setFont(f);
        painter->drawText(r, Qt::AlignCenter, text);
        painter->restore();
    }
};

QListWidget *entryList(QWidget *parent, const QString &name)
{
    auto *list = new QListWidget(parent);
    list->setObjectName(name);
    list->setFrameShape(QFrame::NoFrame);
    list->setUniformItemSizes(true);
    // A view does not own its delegate, so the list is made its parent to have it deleted with the
    // list.
    list->setItemDelegate(new EntryDelegate(list));
    // No scroll bars are needed for the main list, because ItemHeight() divides the screen height
    // so that all its rows fit.
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette p = list->palette();
    p.setColor(QPalette::Base, Face);
    list->setPalette(p);
    return list;
}

// Replaces the whole list; clear() deletes the old items, so no item pointer may be kept across a
// call. Passing the list to the new item appends it and hands over ownership.
void fill(QListWidget *list, const QStringList &entries, int height)
{
    list->clear();
    for (const QString &text : entries) {
        auto *item = new QListWidgetItem(text, list);
        // The delegate paints the text; assistive tools and process tests read it here.
        item->setData(Qt::AccessibleTextRole, text);
        item->setSizeHint(QSize(0, height));
    }
}

} // namespace

// The number of entries also sets the row height of both lists, so adding one makes every row
// lower.
const QStringList &TfSetup::MainEntries()
{
    static const QStringList entries{"Items",    "Customers", "Price Modifiers", "Printer Codes",
                                     "Reports",  "Messages",  "Clerks",          "Hardware Items",
                                     "Payment",  "General",   "Close Setup"};
    return entries;
}

TfSetup::TfSetup(TillModules &Modules, TillUi &Ui, int TaskBarPixels, QWidget *parent)
    : QDialog(parent)
    , m_modules(Modules)
    , m_ui(Ui)
    , m_taskBarPixels(TaskBarPixels)
{
    build();
}

// With no page open the pointer is null and the delete does nothing.
TfSetup::~TfSetup()
{
    // A page still embedded goes with the form, without its close (FormClose already ran).
    delete m_page.data();
}

void TfSetup::build()
{
    setObjectName(QStringLiteral("fSetup"));
    setWindowTitle(QStringLiteral("General Store Setup"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    QPalette face = palette();
    face.setColor(QPalette::Window, Face);
    setPalette(face);
    setAutoFillBackground(true);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    LeftPanel = new QWidget(this);
    LeftPanel->setObjectName(QStringLiteral("LeftPanel"));
    auto *left = new QVBoxLayout(LeftPanel);
    left->setContentsMargins(6, 6, 6, 6);
    SetupList = entryList(LeftPanel, QStringLiteral("SetupList"));
    left->addWidget(SetupList);
    layout->addWidget(LeftPanel);

    SetupPanel = new QWidget(this);
    SetupPanel->setObjectName(QStringLiteral("SetupPanel"));
    // Lets eventFilter() see clicks on the panel area that the page does not cover.
    SetupPanel->installEventFilter(this);
    SetupCaption = new QLabel(SetupPanel);
    SetupCaption->setObjectName(QStringLiteral("SetupCaption"));
    SetupCaption->setAlignment(Qt::AlignCenter);
    QFont big = SetupCaption->font();
    big.setPointSize(24);
    big.setBold(true);
    SetupCaption->setFont(big);
    // In no layout of SetupPanel, so it lies over the caption and is placed by layOut(). It stays
    // hidden until an entry with sub entries is chosen.
    MenuPanel = new QWidget(SetupPanel);
    MenuPanel->setObjectName(QStringLiteral("MenuPanel"));
    auto *menu = new QVBoxLayout(MenuPanel);
    menu->setContentsMargins(0, 6, 6, 6);
    SubList = entryList(MenuPanel, QStringLiteral("SubList"));
    menu->addWidget(SubList);
    MenuPanel->hide();
    layout->addWidget(SetupPanel, 1);

    connect(SetupList, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        const QString text = item->text();
        RunGuarded("TfSetup.SetupListClick", [this, text] { SelectSetupItem(text); }, &m_ui);
    });
    connect(SubList, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        if (!item)
            return;
        // Copied before the action runs, since refilling SubList deletes its items.
        const QString text = item->text();
        RunGuarded("TfSetup.SubListClick", [this, text] { SelectSetupItem(text); }, &m_ui);
    });
    const int height = ItemHeight(ScreenSize().height(), m_taskBarPixels, int(MainEntries().size()));
    fill(SetupList, MainEntries(), height);
    setGeometry(0, 0, ScreenSize().width(), std::max(1, ScreenSize().height() - m_taskBarPixels));
}

// Uses the given size in place of the real screen's; an invalid size goes back to the primary
// screen. layOut() is called directly because an unchanged geometry brings no resize event.
void TfSetup::SetScreenSize(QSize Size)
{
    m_screen = Size;
    setGeometry(0, 0, ScreenSize().width(), std::max(1, ScreenSize().height() - m_taskBarPixels));
    layOut();
}

QSize TfSetup::ScreenSize() const
{
    if (m_screen.isValid())
        return m_screen;
    const QScreen *s = QGuiApplication::primaryScreen();
    return s ? s->size() : QSize(1024, 768);
}

// The 12 is the top and bottom margin of 6 around the list. A height of 768 with a 40 pixel task
// bar and 11 entries gives 716 / 11 = 65, and 11 rows of 65 take 715. The result is at least 1,
// also when there are no entries.
int TfSetup::ItemHeight(int ScreenHeight, int TaskBarPixels, int Entries)
{
    return Entries > 0 ? std::max(1, (ScreenHeight - TaskBarPixels - 12) / Entries) : 1;
}

void TfSetup::layOut()
{
    const int height = ItemHeight(ScreenSize().height(), m_taskBarPixels, int(MainEntries().size()));
    for (QListWidget *list : {SetupList, SubList})
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setSizeHint(QSize(0, height));
    // A fifth of the form, but at least 200. At a width of 1024 the list gets 204, the left panel
    // 216 for its two side margins, and the sub list's panel 210 for its single one.
    const int listWidth = std::max(200, width() / 5);
    SetupList->setFixedWidth(listWidth);
    LeftPanel->setFixedWidth(listWidth + 12);
    MenuPanel->setGeometry(0, 0, listWidth + 6, SetupPanel->height());
    SetupCaption->setGeometry(0, 0, SetupPanel->width(), SetupPanel->height());
    // The caption fills the whole panel, so it must lie beneath the page and the sub list.
    SetupCaption->lower();
    if (m_page)
        m_page->SetSetupPanelWidth(LeftPanel->width());
}

// Takes the geometry afresh, then blocks in exec() until the form is closed.
void TfSetup::ShowSetup()
{
    setGeometry(0, 0, ScreenSize().width(), std::max(1, ScreenSize().height() - m_taskBarPixels));
    exec();
}

// Each showing starts without the sub list and the caption left from the time before.
void TfSetup::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    MenuPanel->hide();
    setCaption(QString());
    layOut();
}

void TfSetup::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    layOut();
}

QString TfSetup::Caption() const { return SetupCaption->text(); }

void TfSetup::setCaption(const QString &Text) { SetupCaption->setText(Text); }

// An empty result tells SelectSetupItem() that the entry is no heading. The sub entries themselves
// also give an empty list, so there is only one level. "Debtors" is offered in any case, the other
// two customer entries only when GetShopLocal() is true.
QStringList TfSetup::SubEntries(const QString &ItemText) const
{
    if (ItemText == u"Items")
        return {"PLU Items", "Departments", "Groups", "Setup Menus", "Fuel Pump Console"};
    if (ItemText == u"Customers") {
        QStringList entries;
        if (m_modules.Foundation().Ini().GetShopLocal())
            entries << QStringLiteral("Frequent Shoppers") << QStringLiteral("Clubs");
        return entries << QStringLiteral("Debtors");
    }
    if (ItemText == u"Price Modifiers")
        return {"Special Days", "Happy Hour", "Offers"};
    return {};
}

// Returns true on both paths; a refusal leaves by exception, so code after the call runs only once
// the page is gone. m_page is cleared before the delete so that no handler reaches a page being
// destroyed.
bool TfSetup::closePage()
{
    if (!m_page)
        return true;
    // A refusing page throws SilentAbort (after its box) and stays current.
    m_page->CloseChild();
    TfKavChild *old = m_page;
    m_page = nullptr;
    delete old;
    return true;
}

// Forgets the last entry, so the same editor can be opened again by a second click. An empty
// Editor ends in the "not found" caption and a beep.
void TfSetup::runEditor(const TSetupRegistry::Editor &Editor)
{
    closePage();
    m_last.clear();
    MenuPanel->hide();
    if (!Editor) {
        setCaption(QString::fromLatin1(NotFoundText));
        m_ui.BadBeep();
        return;
    }
    setCaption(QString::fromLatin1(GatheringText));
    Editor(m_modules, m_ui, this);
    setCaption(QString());
}

void TfSetup::SelectSetupItem(const QString &ItemText)
{
    m_ui.GoodBeep();
    // Choosing the current entry again only gives its page the focus; it is neither closed nor
    // loaded anew.
    if (ItemText == m_last) {
        if (m_page)
            m_page->setFocus();
        return;
    }
    if (ItemText == CloseSetup) {
        closeSetup();
        return;
    }
    setCaption(QString());
    const QStringList sub = SubEntries(ItemText);
    if (!sub.isEmpty()) {
        // Before m_last changes, so a refusing page still matches the entry remembered for it.
        closePage();
        m_last = ItemText;
        MiscFuncs::AppLock.ProcessMessages();
        fill(SubList, sub, ItemHeight(ScreenSize().height(), m_taskBarPixels, int(MainEntries().size())));
        MenuPanel->show();
        MenuPanel->raise();
        return;
    }
    MenuPanel->hide();
    BackOfficeModule *office = FindBackOffice(m_modules);
    // Without a back office the registry is null, and each branch below then passes on an empty
    // function, which leads to the "not found" caption.
    TSetupRegistry *registry = office ? &office->Setup : nullptr;
    if (ItemText == u"PLU Items") {
        runEditor(registry ? registry->ItemEditor : TSetupRegistry::Editor());
        return;
    }
    if (ItemText == u"Setup Menus") {
        // Done ahead of the table update, so a refusing page stops both. The closePage() in
        // runEditor() then finds nothing left to close.
        closePage();
        if (registry && registry->MenuEditor) {
            // The editor works on a fresh copy of the shared menu table, whatever the local one is.
            if (TPosMenu *menus = m_modules.Sale().Menus())
                menus->UpdateLocalMenuTable();
        }
        runEditor(registry ? registry->MenuEditor : TSetupRegistry::Editor());
        return;
    }
    setCaption(QString::fromLatin1(GatheringText));
    if (m_page)
        m_page->CloseChild(); // a refusal (SilentAbort) keeps it current, nothing else is made
    MiscFuncs::AppLock.ProcessMessages();
    const TSetupRegistry::PageMaker make = registry ? registry->Page(ItemText) : TSetupRegistry::PageMaker();
    TfKavChild *old = m_page;
    m_page = nullptr;
    delete old;
    // Set before the check below, so an entry without a page counts as chosen too, and a second
    // click on it does not search again.
    m_last = ItemText;
    if (!make) {
        setCaption(QString::fromLatin1(NotFoundText));
        m_ui.BadBeep();
        return;
    }
    TfKavChild *page = make({m_modules, m_ui, SetupPanel});
    page->SetSetupPanelWidth(LeftPanel->width());
    // A page that fails to load is deleted and its entry forgotten, so that the next click tries
    // again. The error goes on to the caller.
    try {
        page->ShowChild();
    } catch (...) {
        delete page;
        m_last.clear();
        setCaption(QString());
        throw;
    }
    setCaption(QString());
    page->raise();
    // Set only after loading succeeded, so layOut(), the event filter and the closing code never
    // meet a half-loaded page.
    m_page = page;
}

// The page closes first; if it refuses, the form stays open with that page. While accept() runs,
// m_closing makes closeEvent() hand a close event straight to QDialog.
void TfSetup::closeSetup()
{
    closePage();
    m_last.clear();
    m_closing = true;
    accept();
    m_closing = false;
}

bool TfSetup::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == SetupPanel && m_page &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        m_page->raise();
        m_page->setFocus();
    }
    // The click is not consumed; the panel still receives it after the page has been raised and
    // focused.
    return QDialog::eventFilter(watched, event);
}

void TfSetup::reject()
{
    // Escape and the window's close leave as "Close Setup" does.
    RunGuarded("TfSetup.FormClose", [this] { closeSetup(); }, &m_ui);
}

void TfSetup::closeEvent(QCloseEvent *event)
{
    if (m_closing || !m_page) {
        QDialog::closeEvent(event);
        return;
    }
    // The page may refuse, so the event is turned down and closeSetup() ends the dialog itself.
    // With no page open, QDialog's own handler calls reject() on a visible dialog, which arrives
    // at closeSetup() as well.
    event->ignore();
    RunGuarded("TfSetup.FormClose", [this] { closeSetup(); }, &m_ui);
}

} // namespace norvik
