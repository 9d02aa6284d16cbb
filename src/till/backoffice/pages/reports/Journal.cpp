/*
 * Shows the electronic journal as a grid of records, with the money fields and a detail page for
 * the record under the cursor. The grid and the browser work on one shared cursor, and each move
 * through the form ends in RecordChanged, which reads the record again into labels, pages and line
 * lists. Reprint and media change act on that same cursor record. Open has to succeed before the
 * form is run, because it creates the grid's model and fills the tender lists. ShowJournal keeps
 * that order and resets the sale afterwards.
 */
#include "Journal.h"

#include "till/sale/values/RightGate.h"

#include "till/backoffice/data/cursor/DbfTableModel.h"
#include "till/backoffice/data/cursor/TableCursor.h"
#include "till/backoffice/reports/JournalReprint.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/MoneyText.h"
#include "till/foundation/TenderCatalogue.h"
#include "till/foundation/base/TillUi.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/values/KavSellItem.h"
#include "till/sale/values/PosMoney.h"
#include "till/sale/modules/SaleModules.h"
#include "widgets/ColourTabBar.h"

#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <utility>

namespace norvik {

namespace {

// Separates the fields of a part-payment entry: clerk, time, then one field per payment. Both
// methods of PartPayDelegate split on it, so the entry's display text must keep it.
const QChar Bar(0xA6);

// The grid's Total column: the stored amount as money, right-aligned (a value that is no number as stored).
class JournalTotalDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The Latin-1 copy is kept in a local because the string_view only points into it; a temporary
    // would be gone before the parse.
    QString displayText(const QVariant &Value, const QLocale &Locale) const override
    {
        Currency amount;
        const QByteArray text = Value.toString().toLatin1();
        if (!Currency::tryParse(std::string_view(text.constData(), size_t(text.size())), amount))
            return QStyledItemDelegate::displayText(Value, Locale);
        return FormatMoney(true, amount);
    }
    // The base call comes first because it fills the whole option, including the alignment, and
    // would overwrite a value set earlier.
    void initStyleOption(QStyleOptionViewItem *Option, const QModelIndex &Index) const override
    {
        QStyledItemDelegate::initStyleOption(Option, Index);
        Option->displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
    }
};

// A part-payment entry: "Taken By" line, then one line per payment with the decimal points lined up.
class PartPayDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Clerk and time share the first line, so n fields draw n - 1 lines of 16 pixels. One payment
    // makes 3 fields: 3 * 16 - 12 = 36 pixels, which is two lines and 4 pixels of space. The line
    // height here must match the one in paint.
    QSize sizeHint(const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        const int fields = int(Index.data().toString().split(Bar).size());
        return {Option.rect.width(), fields * 16 - 12};
    }
    void paint(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        const QStringList parts = Index.data().toString().split(Bar);
        const QRect r = Option.rect;
        // The view uses the same painter for its other rows, so the pen set here is undone by the
        // restore at the end.
        Painter->save();
        Painter->fillRect(r, Index.row() % 2 == 0 ? QColor(0xE8, 0xE8, 0xFF) : QColor(0xE8, 0xFF, 0xE8));
        Painter->setPen(Qt::black);
        // The time is cut by position, its first two and last two characters: "1435" is drawn as
        // "14:35". value() gives an empty string for a missing field, so a short entry still draws
        // its first line.
        const QString time = parts.value(1);
        Painter->drawText(QRect(r.left() + 2, r.top(), r.width() - 2, 16), Qt::AlignLeft | Qt::AlignVCenter,
                          QStringLiteral("Taken By: %1  At: %2:%3").arg(parts.value(0), time.left(2), time.right(2)));
        for (int i = 2; i < parts.size(); ++i) {
            // The first payment has index 2 and belongs on the second line: (2 - 1) * 16 = 16
            // pixels below the top.
            const int top = r.top() + (i - 1) * 16;
            const QString &f = parts[i];
            // The dollar sign divides label from amount, and the point divides whole from cents:
            // "Visa$12.50" gives "Visa", "12" and ".50". A field without a dollar sign is drawn as
            // a label only.
            const qsizetype dollar = f.indexOf(u'$');
            const QString label = dollar < 0 ? f : f.left(dollar);
            const QString amount = dollar < 0 ? QString() : f.mid(dollar + 1);
            const qsizetype point = amount.indexOf(u'.');
            const QString whole = point < 0 ? amount : amount.left(point);
            const QString cents = point < 0 ? QString() : amount.mid(point);
            Painter->drawText(QRect(r.left() + 22, top, r.width(), 16), Qt::AlignLeft | Qt::AlignVCenter, label);
            if (dollar < 0)
                continue;
            Painter->drawText(QRect(r.right() - 90, top, 20, 16), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("$"));
            // The whole part is right-aligned in a box that ends 50 pixels from the right edge
            // (-150 + 100), exactly where the box of the left-aligned cents begins. That shared
            // edge is what lines up the decimal points.
            Painter->drawText(QRect(r.right() - 150, top, 100, 16), Qt::AlignRight | Qt::AlignVCenter, whole);
            Painter->drawText(QRect(r.right() - 50, top, 50, 16), Qt::AlignLeft | Qt::AlignVCenter, cents);
        }
        Painter->restore();
    }
};

QPushButton *button(const QString &Text, QWidget *Parent)
{
    auto *b = new QPushButton(Text, Parent);
    QFont f = b->font();
    f.setPointSize(12);
    b->setFont(f);
    return b;
}

} // namespace

// Creates the controls without reading a record; the data comes with Open. The order in which
// pages are added to Book and Book2 matters, because RecordChanged selects them by number.
TfJournal::TfJournal(const TParts &Parts, QWidget *Parent)
    : QDialog(Parent), m_parts(Parts),
      m_browser(*Parts.Sale.Foundation().Data().DataModule(), Parts.Sale.Foundation().Ui())
{
    setWindowTitle(QStringLiteral("Electronic Journal"));
    auto *top = new QVBoxLayout(this);

    DBGrid1 = new QTableView(this);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    // One selected row at most, because the grid's current row stands for the single record of the
    // cursor.
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    top->addWidget(DBGrid1, 2);

    auto *nav = new QHBoxLayout;
    nav->addWidget(new QLabel(QStringLiteral("Tran Type"), this));
    DBText3 = new QLabel(this);
    nav->addWidget(DBText3);
    RepeatButton1 = button(QStringLiteral("<"), this);
    RepeatButton2 = button(QStringLiteral(">"), this);
    // Holding the button down keeps stepping through the records.
    for (QPushButton *b : {RepeatButton1, RepeatButton2})
        b->setAutoRepeat(true);
    nav->addWidget(RepeatButton1);
    nav->addWidget(RepeatButton2);
    DateTimePicker1 = new QDateEdit(QDate::currentDate(), this);
    DateTimePicker1->setCalendarPopup(true);
    Button1 = button(QStringLiteral("Go"), this);
    Button1->setToolTip(QStringLiteral("Goto Date"));
    nav->addWidget(DateTimePicker1);
    nav->addWidget(Button1);
    top->addLayout(nav);

    auto *middle = new QHBoxLayout;
    MoneyPanel = new QWidget(this);
    auto *money = new QGridLayout(MoneyPanel);
    const auto addMoney = [&](const QString &Field, QLabel *Caption) {
        // An empty QGridLayout already reports one row, so the first pair lands in row 1 and each
        // later pair in the row below. The number is taken once, before the caption is added, so
        // that caption and value share a row.
        const int row = money->rowCount();
        money->addWidget(Caption, row, 0);
        money->addWidget(field(Field), row, 1);
    };
    // The card captions are kept for the media change's lists.
    TIni &ini = m_parts.Sale.Foundation().Ini();
    QStringList cardNames;
    // Card numbers start at 1 while the list starts at 0: the name of card 1 is cardNames[0].
    for (int n = 1; n <= TenderCatalogue::CardCount; ++n)
        cardNames << ini.CardName(n).GetValue();
    for (const JournalBrowser::MoneyField &m : JournalBrowser::MoneyFields(cardNames)) {
        auto *caption = new QLabel(m.caption, MoneyPanel);
        // Card 1 is kept as LCcard[0]. Fields without a tender, or whose tender has no card number
        // in range, get a caption that is not kept. fillTenders reads the text of the first six
        // entries directly, so MoneyFields has to supply a field for each of those cards.
        if (m.tender && m.tender->Card >= 1 && m.tender->Card <= TenderCatalogue::CardCount)
            LCcard[m.tender->Card - 1] = caption;
        addMoney(m.field, caption);
    }
    middle->addWidget(MoneyPanel);

    Book = new QStackedWidget(this);
    // "PosLine": the tabs.
    PC = new QTabWidget(Book);
    ColourPageTabs(PC);
    TS_Journal = new QWidget(PC);
    auto *journal = new QVBoxLayout(TS_Journal);
    // Page 0 holds the sale lines and page 1 the layby details; RecordChanged uses these numbers.
    Book2 = new QStackedWidget(TS_Journal);
    auto *linesPage = new QWidget(Book2);
    auto *linesLayout = new QVBoxLayout(linesPage);
    ID_TransType = new QLabel(linesPage);
    PLGrid = new QTableWidget(linesPage);
    PLGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PLGrid->verticalHeader()->hide();
    linesLayout->addWidget(ID_TransType);
    linesLayout->addWidget(PLGrid);
    Book2->addWidget(linesPage);
    auto *laybyPage = new QWidget(Book2);
    auto *laybyLayout = new QVBoxLayout(laybyPage);
    ID_LaybyLabel = new QLabel(laybyPage);
    laybyLayout->addWidget(ID_LaybyLabel);
    // The two layby rows are separate panels so that RecordChanged can show or hide each on its
    // own.
    FSHidePanel = new QWidget(laybyPage);
    auto *hide = new QHBoxLayout(FSHidePanel);
    hide->addWidget(new QLabel(QStringLiteral("Layby ID :"), FSHidePanel));
    hide->addWidget(field(QStringLiteral("LAYBY_ACC")));
    FSShowPanel = new QWidget(laybyPage);
    auto *show = new QHBoxLayout(FSShowPanel);
    show->addWidget(new QLabel(QStringLiteral("Customer :"), FSShowPanel));
    show->addWidget(field(QStringLiteral("COMMENT")));
    laybyLayout->addWidget(FSHidePanel);
    laybyLayout->addWidget(FSShowPanel);
    laybyLayout->addStretch();
    Book2->addWidget(laybyPage);
    journal->addWidget(Book2);
    PartPay = new QWidget(PC);
    auto *partLayout = new QVBoxLayout(PartPay);
    List = new QListWidget(PartPay);
    List->setItemDelegate(new PartPayDelegate(List));
    partLayout->addWidget(List);
    TS_Media = new QWidget(PC);
    auto *media = new QGridLayout(TS_Media);
    ID_MoveFrom = new QComboBox(TS_Media);
    ID_MoveTo = new QComboBox(TS_Media);
    ID_MoveAmt = new QLineEdit(QStringLiteral("$0.00"), TS_Media);
    CM_Move = button(QStringLiteral("Move Now"), TS_Media);
    media->addWidget(new QLabel(QStringLiteral("From"), TS_Media), 0, 0);
    media->addWidget(ID_MoveFrom, 0, 1);
    media->addWidget(new QLabel(QStringLiteral("To"), TS_Media), 1, 0);
    media->addWidget(ID_MoveTo, 1, 1);
    media->addWidget(new QLabel(QStringLiteral("Amount"), TS_Media), 2, 0);
    media->addWidget(ID_MoveAmt, 2, 1);
    media->addWidget(CM_Move, 3, 1);
    PC->addTab(TS_Journal, QStringLiteral("Journal"));
    PC->addTab(PartPay, QStringLiteral("Part Payments"));
    PC->addTab(TS_Media, QStringLiteral("Media Change"));
    // The tab numbers follow the addTab calls above, so a new tab placed between them shifts these
    // colours too.
    PC->tabBar()->setTabData(0, QColor(0xF9, 0xD4, 0xE4));
    PC->tabBar()->setTabData(2, QColor(0xEA, 0xE9, 0xD7));
    for (int i = 0; i < PC->count(); ++i)
        PC->tabBar()->setTabTextColor(i, Qt::black);
    // First of the four pages of Book. The order PosLine, Move, Report, PayOut must agree with the
    // numeric values of JournalBrowser::Page, which RecordChanged casts to a page index.
    Book->addWidget(PC);
    // "Move".
    auto *move = new QWidget(Book);
    auto *moveLayout = new QGridLayout(move);
    ID_MoveCaption = new QLabel(QStringLiteral("Table Moved"), move);
    moveLayout->addWidget(ID_MoveCaption, 0, 0, 1, 2);
    moveLayout->addWidget(new QLabel(QStringLiteral("From :"), move), 1, 0);
    moveLayout->addWidget(field(QStringLiteral("COMMENT")), 1, 1);
    moveLayout->addWidget(new QLabel(QStringLiteral("To :"), move), 2, 0);
    moveLayout->addWidget(field(QStringLiteral("CUSTOMER")), 2, 1);
    Book->addWidget(move);
    // "Report".
    auto *report = new QWidget(Book);
    auto *reportLayout = new QHBoxLayout(report);
    reportLayout->addWidget(field(QStringLiteral("TR_TYPE")));
    reportLayout->addWidget(new QLabel(QStringLiteral("Report"), report));
    Book->addWidget(report);
    // "PayOut".
    auto *payout = new QWidget(Book);
    auto *payoutLayout = new QGridLayout(payout);
    ID_Action = new QLabel(payout);
    payoutLayout->addWidget(ID_Action, 0, 0, 1, 2);
    payoutLayout->addWidget(new QLabel(QStringLiteral("SaleID :"), payout), 1, 0);
    payoutLayout->addWidget(field(QStringLiteral("CUSTOMER")), 1, 1);
    payoutLayout->addWidget(new QLabel(QStringLiteral("Reason :"), payout), 2, 0);
    payoutLayout->addWidget(field(QStringLiteral("COMMENT")), 2, 1);
    payoutLayout->addWidget(new QLabel(QStringLiteral("Amount :"), payout), 3, 0);
    payoutLayout->addWidget(field(QLatin1String(TenderCatalogue::Cash().HeadAmount)), 3, 1);
    Book->addWidget(payout);
    middle->addWidget(Book, 1);
    top->addLayout(middle, 3);

    auto *buttons = new QHBoxLayout;
    CM_OK = button(QStringLiteral("&OK"), this);
    CM_Print = button(QStringLiteral("&Print"), this);
    buttons->addStretch();
    buttons->addWidget(CM_Print);
    buttons->addWidget(CM_OK);
    top->addLayout(buttons);

    // Named as the form's fields, so the controls without a caption can be found on screen too.
    const std::pair<QWidget *, const char *> names[] = {
        {DBGrid1, "DBGrid1"},       {DBText3, "DBText3"},       {RepeatButton1, "RepeatButton1"},
        {RepeatButton2, "RepeatButton2"}, {DateTimePicker1, "DateTimePicker1"}, {Button1, "Button1"},
        {PC, "PC"},                 {ID_TransType, "ID_TransType"}, {PLGrid, "PLGrid"},
        {List, "List"},             {ID_MoveFrom, "ID_MoveFrom"}, {ID_MoveTo, "ID_MoveTo"},
        {ID_MoveAmt, "ID_MoveAmt"}, {CM_Move, "CM_Move"},       {CM_OK, "CM_OK"},
        {CM_Print, "CM_Print"}};
    for (const auto &[widget, name] : names)
        widget->setObjectName(QLatin1String(name));

    connect(RepeatButton1, &QPushButton::clicked, this, [this] { BackClick(); });
    connect(RepeatButton2, &QPushButton::clicked, this, [this] { ForwardClick(); });
    connect(Button1, &QPushButton::clicked, this, [this] { CM_JumpDateClick(); });
    connect(CM_Print, &QPushButton::clicked, this, [this] { CM_PrintClick(); });
    connect(CM_Move, &QPushButton::clicked, this, [this] { CM_MoveClick(); });
    connect(CM_OK, &QPushButton::clicked, this, &QDialog::accept);
    // activated fires only on a choice by the user, so clearing and refilling the box in
    // fillTenders does not change the amount.
    connect(ID_MoveFrom, &QComboBox::activated, this, [this] { ID_MoveFromClick(); });
    // QLineEdit has no click signal, so the mouse press is caught in eventFilter.
    ID_MoveAmt->installEventFilter(this);
}

// The model reads through the browser's cursor and so has to go before the browser is closed. The
// grid outlives the model for a moment, which Qt allows: a view drops a model that is destroyed.
TfJournal::~TfJournal()
{
    m_model.reset();
    m_browser.Close();
}

// Makes a label bound to a record field and registers it, so that RecordChanged fills it on every
// move. One field may have several labels, as COMMENT does on the layby, move and payout pages.
// Plain text keeps record content that looks like markup from being rendered. The dialog is only
// the first parent; the layout that takes the label gives it to its own widget.
QLabel *TfJournal::field(const QString &Name)
{
    auto *l = new QLabel(this);
    l->setTextFormat(Qt::PlainText);
    m_fields.emplace_back(Name, l);
    return l;
}

// Gives both boxes the same list in the same order. The position in the box is what
// ID_MoveFromClick and CM_MoveClick pass on as the tender, so the items must not be sorted or
// filtered. Index -1 leaves both boxes without a choice.
void TfJournal::fillTenders()
{
    QStringList cards;
    for (int n = 0; n < 6; ++n)
        cards << LCcard[n]->text();
    const QStringList tenders = MediaChange::Tenders(cards);
    for (QComboBox *box : {ID_MoveFrom, ID_MoveTo}) {
        box->clear();
        box->addItems(tenders);
        box->setCurrentIndex(-1);
    }
}

// Returns false before any model exists when the browser cannot open; the form should then not be
// run. On success the grid, the tender lists and the first record are ready.
bool TfJournal::Open()
{
    m_parts.Sale.Foundation().Data().DataModule()->RefreshClerks();
    if (!m_browser.Open())
        return false;
    TTableCursor &c = m_browser.Cursor();
    // Each entry pairs a table field with its column heading.
    m_model = std::make_unique<TDbfTableModel>(
        c, QStringList{QStringLiteral("INVDATE=Date"), QStringLiteral("TRN_TIME=Time"), QStringLiteral("SALE_ID=ID"),
                       QStringLiteral("NUMBER=TransID"), QStringLiteral("INVTOTAL=Total"),
                       QStringLiteral("TR_TYPE=Type"), QStringLiteral("CLERK=Clerk")});
    DBGrid1->setModel(m_model.get());
    // Position of INVTOTAL in the list above, counted from 0. Moving a column means changing this
    // number as well.
    constexpr int TotalColumn = 4;
    DBGrid1->setItemDelegateForColumn(TotalColumn, new JournalTotalDelegate(DBGrid1));
    // From cursor to grid: when the model reports a new current row, the grid selects it. A
    // negative row means there is none to select.
    connect(m_model.get(), &TDbfTableModel::CurrentRowChanged, this, [this](int Row) {
        if (Row >= 0)
            DBGrid1->selectRow(Row);
    });
    // From grid to cursor. This must follow setModel, which gives the view a new selection model.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &Now) {
                // Stops the two connections from chasing each other. When the selection only
                // follows the cursor, both record numbers are equal and nothing happens; only a
                // row picked in the grid itself moves the cursor and refreshes the form.
                if (Now.isValid() && m_model->RecNoAt(Now.row()) != m_browser.Cursor().RecNo()) {
                    m_browser.Cursor().GoTo(m_model->RecNoAt(Now.row()));
                    RecordChanged();
                }
            });
    PC->setCurrentWidget(TS_Journal);
    fillTenders();
    const int row = m_model->CurrentRow();
    if (row >= 0) {
        DBGrid1->selectRow(row);
        DBGrid1->scrollTo(m_model->index(row, 0));
    }
    // Needed even after selectRow: that row is already the cursor's record, so the handler above
    // skips it and the labels would stay empty.
    RecordChanged();
    return true;
}

// Runs the journal once. RunModal, when set, takes the place of exec().
void TfJournal::ShowJournal(const TParts &Parts, QWidget *Parent, const std::function<void(TfJournal &)> &RunModal)
{
    {
        TfJournal form(Parts, Parent);
        if (form.Open()) {
            if (RunModal)
                RunModal(form);
            else
                form.exec();
        }
    }
    // Done whether or not the journal could be opened, and only after the block above has
    // destroyed the form and so closed its browser.
    Parts.Sale.Sale().Clear();
    Parts.Sale.Money().Reset();
}

// Brings the whole form in line with the cursor's record. Code that moves the cursor has to call
// this itself, because the grid's handler ignores moves it did not start. The record's type and
// comment decide the page, the captions and whether money and Print are offered.
void TfJournal::RecordChanged()
{
    m_type = m_browser.Type();
    const JournalBrowser::Kind k = JournalBrowser::Describe(m_type, m_browser.Field(QStringLiteral("COMMENT")));
    DBText3->setText(m_browser.Field(QStringLiteral("TR_TYPE")));
    for (const auto &[name, label] : m_fields) {
        const QString text = m_browser.Field(name);
        // Amount fields are recognised by name: those ending in _AMT, and CASHOUT, which lacks
        // that ending. The rest show the record's text unchanged.
        const bool money = name.endsWith(QStringLiteral("_AMT")) || name == "CASHOUT";
        label->setText(money ? FormatMoney(true, m_browser.Money(name)) : text);
    }
    MoneyPanel->setVisible(k.money);
    CM_Print->setEnabled(k.print);
    Book->setCurrentIndex(int(k.page));
    switch (k.page) {
    case JournalBrowser::Page::PosLine:
        Book2->setCurrentIndex(k.layby ? 1 : 0);
        (k.layby ? ID_LaybyLabel : ID_TransType)->setText(k.caption);
        FSHidePanel->setVisible(k.laybyId);
        FSShowPanel->setVisible(k.customer);
        break;
    case JournalBrowser::Page::Move:
        ID_MoveCaption->setText(k.caption);
        break;
    case JournalBrowser::Page::PayOut:
        ID_Action->setText(k.caption);
        break;
    case JournalBrowser::Page::Report:
        break;
    }
    // Only a PosLine record that is not a layby has its lines read, so the other kinds are
    // finished here.
    if (k.page != JournalBrowser::Page::PosLine || k.layby)
        return;
    TPosClerk *clerk = &m_parts.Sale.Clerk();
    const JournalBrowser::Lines l =
        m_browser.ReadLines([clerk](const QString &Code) { return clerk->GetClerkName(Code); });
    // clear() also removes the headings, so they are set again for each record. The column count
    // comes first, because labels are applied only to columns that exist.
    PLGrid->clear();
    PLGrid->setColumnCount(5);
    PLGrid->setHorizontalHeaderLabels({QStringLiteral("Code"), QStringLiteral("Description"), QStringLiteral("QTY"),
                                       QStringLiteral("Price"), QStringLiteral("Clerk")});
    PLGrid->setRowCount(int(l.rows.size()));
    for (int r = 0; r < int(l.rows.size()); ++r) {
        const JournalBrowser::Line &line = l.rows[size_t(r)];
        Currency price;
        Currency::tryParse(line.price.trimmed().toStdString(), price);
        // Same order as the headings above; the clerk's code is replaced by the name.
        const QString cells[] = {line.code, line.desc, line.qty, FormatDollars(m_parts.Sale.Foundation().Settings(), true, price), clerk->GetClerkName(line.clerk)};
        for (int c = 0; c < 5; ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            // Description and Clerk, columns 1 and 4, are aligned left and the other three right.
            item->setTextAlignment((c == 1 || c == 4 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
            PLGrid->setItem(r, c, item);
        }
    }
    List->clear();
    for (const QString &entry : l.partPays) {
        auto *item = new QListWidgetItem(entry, List);
        // The display text keeps its separators because PartPayDelegate splits on them. Only the
        // accessible text gets spaces instead, made on a copy since replace() changes the string
        // in place.
        item->setData(Qt::AccessibleTextRole, QString(entry).replace(Bar, u' '));
    }
    const bool any = !l.partPays.isEmpty();
    // Leaves the Part Payments tab before it is hidden, so that the form and not Qt decides which
    // tab comes next. With payments present, the user's tab stays as it was while stepping through
    // records.
    if (!any && PC->currentWidget() == PartPay)
        PC->setCurrentWidget(TS_Journal);
    PC->setTabVisible(PC->indexOf(PartPay), any);
}

// The press is still handed to the base class after the money keyboard has closed.
bool TfJournal::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == ID_MoveAmt && Event->type() == QEvent::MouseButtonPress)
        ID_MoveAmtClick();
    return QDialog::eventFilter(Watched, Event);
}

// The refresh is explicit here and in the next two methods, since moving the cursor by code does
// not fill the labels.
void TfJournal::BackClick()
{
    m_browser.Back();
    RecordChanged();
}

void TfJournal::ForwardClick()
{
    m_browser.Forward();
    RecordChanged();
}

void TfJournal::CM_JumpDateClick()
{
    m_browser.GoToDate(DateTimePicker1->date());
    RecordChanged();
}

// Reprints by record number, taken from the cursor and not from the grid row. The debtor payment
// handler has to be set before Print is called.
void TfJournal::CM_PrintClick()
{
    JournalReprint reprint(m_parts.Printer, m_parts.Host);
    reprint.ReprintDebtorPayment = m_parts.ReprintDebtorPayment;
    reprint.Print(m_browser.Cursor().RecNo());
}

// Proposes the full amount that the current record holds under the chosen tender. The box position
// is the tender's index; with no choice (-1) the amount is left alone.
void TfJournal::ID_MoveFromClick()
{
    const int index = ID_MoveFrom->currentIndex();
    if (index >= 0)
        ID_MoveAmt->setText(FormatMoney(true, m_browser.Money(MediaChange::FieldOf(index))));
}

// On a touch screen a press on the amount opens the money keyboard, starting from the amount
// already there; elsewhere the field is simply typed into.
void TfJournal::ID_MoveAmtClick()
{
    FoundationModules &f = m_parts.Sale.Foundation();
    if (!f.Store().GetTouchScreen())
        return;
    const QString typed = MediaChange::AmountText(ID_MoveAmt->text());
    // mid(1) drops the first character, the currency sign: "$12.50" is parsed as 12.50.
    Currency value;
    Currency::tryParse(typed.mid(1).toStdString(), value);
    const Currency result = f.Ui().KeyBoardMoney(value, QStringLiteral("Enter Money"));
    ID_MoveAmt->setText(FormatMoney(true, result));
}

// Moves an amount between two tenders of the current record and returns the outcome to the caller.
MediaChange::Outcome TfJournal::CM_MoveClick()
{
    FoundationModules &f = m_parts.Sale.Foundation();
    MediaChange move(*f.Data().DataModule(), m_parts.Sale.Calc(), m_parts.Sale.Clerk(), f.Ui(),
                     m_parts.Gate);
    // The names are replaced by the box's own items, so that a name and the index passed to Move
    // refer to the same tender.
    move.TenderNames.clear();
    for (int i = 0; i < ID_MoveFrom->count(); ++i)
        move.TenderNames << ID_MoveFrom->itemText(i);
    // An index is -1 when nothing was chosen; it is passed on as it is, and the amount goes along
    // as typed text.
    const MediaChange::Outcome out =
        move.Move(m_browser.Cursor(), ID_MoveFrom->currentIndex(), ID_MoveTo->currentIndex(), ID_MoveAmt->text());
    // Done for every outcome, so that the money fields show what the record now holds.
    RecordChanged();
    return out;
}

} // namespace norvik
