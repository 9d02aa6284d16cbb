/*
 * Builds and runs a modal dialog with a grid, a page of bound edits and a page of search boxes,
 * tied together by one table cursor. Grid clicks, the search and the navigator work on that
 * cursor, and the edits are bound to its current record. The constructor makes the widgets from
 * the Rows table and wires the handlers while no table is open. OpenTable then puts the grid
 * model, the binder and the navigator on the cursor, and CloseTable takes them off again before
 * closing it. A search hands the box texts to TWarrantySearch and ends either in a message or on
 * the Edit page.
 */
#include "WarrantyEdit.h"

#include "till/backoffice/toolkit/DbNavigator.h"
#include "till/backoffice/toolkit/RecordBinder.h"
#include "till/backoffice/data/cursor/DbfTableModel.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/TillUi.h"
#include "till/sale/values/SetupTexts.h"
#include "till/foundation/base/MoneyText.h"
#include "till/screen/prompts/DateEdit.h"
#include "till/screen/prompts/KeyboardPrompter.h"
#include "till/screen/prompts/RunGuarded.h"
#include "widgets/ClickFilter.h"
#include "widgets/FormLook.h"

#include <QDate>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace norvik {

namespace {

// One field as it appears on the three pages; the edit page, the search page, the grid columns,
// the bindings and the search entries are all made by walking Rows.
struct FieldRow {
    const char *Field;
    // For a null caption the constructor shows the field name at first, and OpenTable replaces it
    // with the setup text.
    const char *Caption; // null: the setup table's name
    const char *Grid;
};
// The order here is also the grid's column order. SER_DATE must stay second, because
// SaleDateColumn formats column 1 by its number.
const FieldRow Rows[] = {{"INV_NUM", "Invoice Number", "Inv No"},  {"SER_DATE", "Sale Date", "Sale Date"},
                         {"USERDEF1", nullptr, nullptr},          {"USERDEF2", nullptr, nullptr},
                         {"PRODCODE", "PLU Number", "PLU No."},    {"PRODDESC", "Description", "Description"},
                         {"AMOUNT", "Amount", "Amount"},           {"PERIOD", "Warranty Period", "Warranty"}};

// Returns a page without a parent; adding it to the tab widget gives it an owner.
QWidget *colouredPage(const char *name, const QColor &colour)
{
    auto *w = new QWidget;
    w->setObjectName(QLatin1String(name));
    // A plain child widget does not paint its own background, so without this the Window colour
    // set below would not show.
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, colour);
    p.setColor(QPalette::WindowText, Qt::white);
    w->setPalette(p);
    return w;
}

// The grid's sale dates as "dd/mm/yyyy" (empty for none), as the search compares them.
class SaleDateColumn : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex &Index, int Role) const override
    {
        const QVariant value = QIdentityProxyModel::data(Index, Role);
        // Only the displayed text of column 1 is converted. Other roles and columns get the
        // model's value unchanged.
        if (Role == Qt::DisplayRole && Index.column() == 1)
            return TWarrantySearch::DateText(value.toString());
        return value;
    }
};

} // namespace

// The cursor object exists from here on, but it is opened only in OpenTable. Handlers that can
// fire without an open table therefore check m_model, m_binder or the cursor first.
TfWarrantyEdit::TfWarrantyEdit(TDM &Dm, TStore &Store, TillUi &Ui, const QString &DataPath, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_dm(Dm), m_store(Store), m_ui(Ui), m_dataPath(DataPath), m_cursor(std::make_unique<TTableCursor>(Dm, Ui))
{
    setObjectName(QStringLiteral("fWarrantyEdit"));
    setWindowTitle(QStringLiteral("Warranty Editor"));
    setModal(true);
    resize(640, 480);
    setFont(formFont(QStringLiteral("Arial"), 10, false));
    auto *outer = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl1"));
    PageControl->setStyleSheet(QStringLiteral("QTabBar::tab { min-height: 40px; }"));
    Browse = colouredPage("Browse", QColor(0, 78, 152));
    Edit = colouredPage("Edit", QColor(122, 150, 223));
    Search = colouredPage("Search", QColor(48, 140, 89));
    PageControl->addTab(Browse, QStringLiteral("Browse"));
    PageControl->addTab(Edit, QStringLiteral("Edit"));
    PageControl->addTab(Search, QStringLiteral("Search"));
    outer->addWidget(PageControl, 1);

    auto *browse = new QVBoxLayout(Browse);
    DBGrid2 = new QTableView(Browse);
    DBGrid2->setObjectName(QStringLiteral("DBGrid2"));
    DBGrid2->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid2->setSelectionMode(QAbstractItemView::SingleSelection);
    // The grid is read-only: a click just selects the record, and changes are made in the boxes of
    // the Edit page.
    DBGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid2->verticalHeader()->hide();
    browse->addWidget(DBGrid2);
    connect(DBGrid2->horizontalHeader(), &QHeaderView::sectionClicked, this, &TfWarrantyEdit::DBGrid2TitleClick);
    connect(DBGrid2, &QTableView::clicked, this, [this](const QModelIndex &index) {
        // The row is turned into a record number, since under an index order the grid row need not
        // equal the record's place in the file. The index comes from the date proxy, which keeps
        // rows as they are, so its row is valid for m_model too.
        if (m_model && index.isValid())
            RunGuarded("TfWarrantyEdit.GridRow", [this, index] { m_cursor->GoTo(m_model->RecNoAt(index.row())); },
                       &m_ui);
    });

    auto *edit = new QFormLayout(Edit);
    auto *search = new QVBoxLayout(Search);
    auto *searchNote = new QLabel(QStringLiteral("The search is based on whatever parameters are entered below."), Search);
    search->addWidget(searchNote);
    auto *searchForm = new QFormLayout;
    search->addLayout(searchForm);
    for (const FieldRow &row : Rows) {
        const QString field = QLatin1String(row.Field);
        const QString caption = row.Caption ? QLatin1String(row.Caption) : field;
        auto *editLabel = new QLabel(caption, Edit);
        auto *editBox = new QLineEdit(Edit);
        // The prefixes keep the two boxes of a field apart by object name, for example DB_AMOUNT
        // on the Edit page and ID_AMOUNT on the Search page.
        editBox->setObjectName(QStringLiteral("DB_") + field);
        editBox->setAccessibleName(caption);
        edit->addRow(editLabel, editBox);
        EditBoxes.insert(field, editBox);
        EditLabels.insert(field, editLabel);
        auto *searchLabel = new QLabel(caption, Search);
        auto *searchBox = new QLineEdit(Search);
        searchBox->setObjectName(QStringLiteral("ID_") + field);
        searchBox->setAccessibleName(caption);
        searchForm->addRow(searchLabel, searchBox);
        SearchBoxes.insert(field, searchBox);
        SearchLabels.insert(field, searchLabel);
        // Touch operation asks on the keyboard; the sale date always on the date editor.
        if (field == QLatin1String("SER_DATE")) {
            new ClickFilter(searchBox, [this] { ID_SaleDateClick(); });
        } else {
            new ClickFilter(searchBox, [this, searchBox, field] {
                // Asked at the click and not when the form is built, so the setting in force at
                // that moment decides. Without touch operation the box is simply typed into.
                if (!m_store.GetTouchScreen())
                    return;
                if (field == QLatin1String("AMOUNT")) {
                    const Currency value = ParseMoney(searchBox->text());
                    const Currency answer = keyboardPrompter().money(value, QStringLiteral("Enter Money"));
                    // An unchanged amount leaves the text alone, so an empty box does not turn
                    // into "0" when the prompt gives back the value it was offered.
                    if (answer != value) {
                        QString t = QString::fromStdString(answer.toFixed(4));
                        // Trailing zeros go first, then the point: "12.5000" becomes "12.5" and
                        // "100.0000" becomes "100". The loop ends once the point is gone, so zeros
                        // of the whole part are kept.
                        while (t.contains(u'.') && (t.endsWith(u'0') || t.endsWith(u'.')))
                            t.chop(1);
                        searchBox->setText(t);
                    }
                } else {
                    searchBox->setText(keyboardPrompter().text(searchBox->text(), searchBox->maxLength(),
                                                               QStringLiteral("Enter String")));
                }
            });
        }
    }
    // The sale date of the record: the date editor.
    new ClickFilter(EditBoxes[QStringLiteral("SER_DATE")], [this] { DBEdit2Click(); });
    auto *searchButtons = new QHBoxLayout;
    CM_Find = new QPushButton(QStringLiteral("&Find Now"), Search);
    CM_Find->setObjectName(QStringLiteral("CM_Find"));
    CM_Find->setAccessibleName(QStringLiteral("Find Now"));
    CM_Clear = new QPushButton(QStringLiteral("C&lear Fields"), Search);
    CM_Clear->setObjectName(QStringLiteral("CM_Clear"));
    CM_Clear->setAccessibleName(QStringLiteral("Clear Fields"));
    searchButtons->addWidget(CM_Find);
    searchButtons->addWidget(CM_Clear);
    search->addLayout(searchButtons);
    search->addStretch(1);

    auto *bottom = new QHBoxLayout;
    Navigator = new TDbNavigator(this);
    Navigator->setObjectName(QStringLiteral("HalcyonNavigator1"));
    using A = TDbNavigator::Action;
    Navigator->SetVisibleButtons({A::First, A::Prior, A::Next, A::Last, A::Insert, A::Delete, A::Post, A::Cancel,
                                  A::Refresh});
    CM_Done = new QPushButton(QStringLiteral("&Done"), this);
    CM_Done->setObjectName(QStringLiteral("CM_Done"));
    CM_Done->setAccessibleName(QStringLiteral("Done"));
    CM_Done->setFont(formFont(QStringLiteral("Arial"), 12, false));
    bottom->addWidget(Navigator, 1);
    bottom->addWidget(CM_Done);
    outer->addLayout(bottom);

    connect(CM_Find, &QPushButton::clicked, this, &TfWarrantyEdit::CM_FindClick);
    connect(CM_Clear, &QPushButton::clicked, this, &TfWarrantyEdit::CM_ClearClick);
    connect(CM_Done, &QPushButton::clicked, this, &QDialog::accept);

    // An invoice number is stored right-justified to 9, whoever typed it.
    m_cursor->OnUpdateData([](TTableCursor &Cursor) {
        // Acts only when the invoice number is among the pending fields, so saving another field
        // does not rewrite it.
        if (Cursor.PendingFields().contains(QStringLiteral("INV_NUM")))
            Cursor.SetField(QStringLiteral("INV_NUM"), TWarrantySearch::InvoiceText(Cursor.Field(QStringLiteral("INV_NUM"))));
    });
}

TfWarrantyEdit::~TfWarrantyEdit()
{
    // Needed when OpenTable was called without a matching CloseTable. The model and binder must go
    // while the cursor and the widgets still exist: the members are destroyed after this body, and
    // the child widgets later still. An exception leaving a destructor would end the program,
    // hence the guard.
    if (m_cursor->Active())
        RunGuarded("TfWarrantyEdit.Close", [this] { CloseTable(); }, &m_ui);
}

// Expects a closed table; pair it with CloseTable. The setup texts are read anew at each opening
// and before the cursor is opened, so a failure in reading them leaves the table closed.
void TfWarrantyEdit::OpenTable()
{
    const QStringList names = ReadSetupTexts(m_dataPath, {QStringLiteral("WARRANTY1"), QStringLiteral("WARRANTY2")});
    const QString user[2] = {QStringLiteral("USERDEF1"), QStringLiteral("USERDEF2")};
    for (int i = 0; i < 2; ++i) {
        EditLabels[user[i]]->setText(names[i]);
        SearchLabels[user[i]]->setText(names[i]);
        EditBoxes[user[i]]->setAccessibleName(names[i]);
        SearchBoxes[user[i]]->setAccessibleName(names[i]);
    }
    m_cursor->Open(m_dm.tSerials);
    QStringList columns;
    for (const FieldRow &row : Rows) {
        const QString field = QLatin1String(row.Field);
        // Columns are given as field=title, such as "INV_NUM=Inv No". The null grid titles belong
        // to USERDEF1 and USERDEF2, which take names[0] and names[1].
        columns << field + u'=' + (row.Grid ? QLatin1String(row.Grid) : names[field == QLatin1String("USERDEF1") ? 0 : 1]);
    }
    m_model = new TDbfTableModel(*m_cursor, columns, DBGrid2);
    // The proxy is a child of m_model, so deleting the model in CloseTable deletes the proxy with
    // it.
    auto *dates = new SaleDateColumn(m_model);
    dates->setSourceModel(m_model);
    DBGrid2->setModel(dates);
    m_binder = std::make_unique<TRecordBinder>(*m_cursor, m_store, m_ui);
    for (const FieldRow &row : Rows) {
        const QString field = QLatin1String(row.Field);
        // SER_DATE is bound without a prompt because the constructor's click filter already opens
        // the date editor on that box.
        if (field == QLatin1String("AMOUNT"))
            m_binder->BindEdit(EditBoxes[field], field, 0, TRecordBinder::Prompt::Money, QStringLiteral("Enter Money"));
        else if (field == QLatin1String("SER_DATE"))
            m_binder->BindEdit(EditBoxes[field], field, 0, TRecordBinder::Prompt::None);
        else
            m_binder->BindEdit(EditBoxes[field], field, field == QLatin1String("INV_NUM") ? 9 : 0,
                               TRecordBinder::Prompt::Auto, QStringLiteral("Enter String"));
    }
    Navigator->SetCursor(m_cursor.get());
    // Captures the form and not the binder, so after a reopening it reaches the new binder. It may
    // run only while the table is open, as m_binder is null otherwise.
    Navigator->UpdateRecord = [this] { m_binder->UpdateRecord(); };
}

// Undoes OpenTable from the users of the cursor down to the cursor itself, so nothing still
// attached reads a closed table. It also copes with an opening that stopped halfway, when the
// model or binder is still null.
void TfWarrantyEdit::CloseTable()
{
    Navigator->SetCursor(nullptr);
    m_binder.reset();
    DBGrid2->setModel(nullptr);
    delete m_model;
    // The grid's click handlers take a null m_model as "no table open".
    m_model = nullptr;
    m_cursor->Close();
}

int TfWarrantyEdit::ShowModal()
{
    // Stands outside the try: if opening fails, the exception goes straight to the caller, and the
    // destructor closes the cursor if it had become active.
    OpenTable();
    PageControl->setCurrentWidget(Search);
    int result = QDialog::Rejected;
    try {
        // Done ends the dialog as accepted; Escape or the window's close button gives Rejected.
        result = exec();
    } catch (...) {
        CloseTable();
        throw;
    }
    CloseTable();
    return result;
}

// Passes the texts of all the search boxes, empty ones included, in the order of Rows.
void TfWarrantyEdit::CM_FindClick()
{
    TWarrantySearch::TEntries entries;
    for (const FieldRow &row : Rows) {
        const QString field = QLatin1String(row.Field);
        entries.append({field, SearchBoxes[field]->text()});
    }
    RunGuarded("TfWarrantyEdit.Find", [&] {
        // Runs before the search, which may move the cursor to another record, so that the edits
        // are dealt with while their own record is still current.
        if (m_binder)
            m_binder->UpdateRecord();
        if (TWarrantySearch::Find(*m_cursor, entries) == 0)
            m_ui.MessageOk(QStringLiteral("Warranty not found on current search !"), QStringLiteral("Search Failed"));
        else
            PageControl->setCurrentWidget(Edit);
    }, &m_ui);
}

// Empties the search boxes only; the record's edits and the cursor's position stay as they are.
void TfWarrantyEdit::CM_ClearClick()
{
    for (QLineEdit *box : SearchBoxes)
        box->clear();
}

void TfWarrantyEdit::DBGrid2TitleClick(int Column)
{
    if (!m_model)
        return;
    // A column without an index tag gives an empty string, and the present order then stays.
    const QString tag = TWarrantySearch::TitleOrder(m_model->FieldAt(Column));
    if (!tag.isEmpty())
        RunGuarded("TfWarrantyEdit.Order", [this, tag] { m_cursor->SetOrder(tag); }, &m_ui);
}

void TfWarrantyEdit::ID_SaleDateClick()
{
    QLineEdit *box = SearchBoxes[QStringLiteral("SER_DATE")];
    QDate date = QDate::fromString(box->text().trimmed(), QStringLiteral("dd/MM/yyyy"));
    // An empty or impossible date, such as "31/02/2024", makes the editor start from today. The
    // box changes only when the editor is confirmed, and then holds the day/month/year form that
    // is parsed above.
    if (!date.isValid())
        date = QDate::currentDate();
    if (EditDate(date, this))
        box->setText(date.toString(QStringLiteral("dd/MM/yyyy")));
}

} // namespace norvik

namespace norvik {

void TfWarrantyEdit::DBEdit2Click()
{
    // Without a current record there is no date to edit, so the click does nothing.
    if (!m_cursor->Active() || m_cursor->Eof())
        return;
    QDate date = m_cursor->DateField(QStringLiteral("SER_DATE"));
    // Today is merely the editor's starting value; a record without a date keeps it empty unless
    // the editor is confirmed.
    if (!date.isValid())
        date = QDate::currentDate();
    if (EditDate(date, this))
        RunGuarded("TfWarrantyEdit.SaleDate", [this, date] {
            m_cursor->SetDateField(QStringLiteral("SER_DATE"), date);
        }, &m_ui);
}

} // namespace norvik
