/*
 * Runs a customer chooser without windows, either on the local tracker table or on rows fetched by
 * request into a copy table. Begin or BeginPage picks the mode, opens the data and sets the first
 * tab; scans, searches, tab changes and keys then move one cursor and set m_result; End or EndPage
 * passes the account to the shared shopper object and closes everything. In local mode the
 * cursor's current row is the choice, while remote mode keeps the chosen account in m_chosen. The
 * history tab adds two cursors, for sale heads and their lines, which live only until
 * leaveHistory.
 */
#include "ShopperChooser.h"

#include "core/base/Cp1252.h"
#include "core/base/Exceptions.h"
#include "core/base/RxTx.h"
#include "dbf/DbfTable.h"
#include "dbf/ExpressionValue.h"
#include "till/backoffice/data/cursor/StoredText.h"
#include "till/foundation/base/ChatWire.h"
#include "till/foundation/base/DMR.h"
#include "till/foundation/base/DbfDataSet.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/TillUi.h"
#include "till/sale/customers/KavShopper.h"

namespace norvik {

namespace {

const QString AccountField = QStringLiteral("ACCOUNTNUM");

// The dbf library works on bytes, so the text goes to CP1252 for xbLiteral and back again to be
// joined with the rest of an expression.
QString literal(const QString &text)
{
    return Cp1252::toUnicode(QByteArray::fromStdString(dbf::xbLiteral(Cp1252::fromUnicode(text).toStdString())));
}

QString withoutBlanks(const QString &text)
{
    return text.trimmed();
}

// "SURNAME, FIRSTNAME" of the cursor's row, either alone when the other is blank.
QString fullName(const TTableCursor &Cursor)
{
    const QString surname = Cursor.Field(QStringLiteral("SURNAME")).trimmed();
    const QString first = Cursor.Field(QStringLiteral("FIRSTNAME")).trimmed();
    if (surname.isEmpty() || first.isEmpty())
        return surname + first;
    return surname + QStringLiteral(", ") + first;
}

bool unsendable(const QString &text)
{
    return ShopperUnsendable(text);
}

} // namespace

// Control characters, DEL and the broken bar (0xA6) make a text unsendable. An empty text passes,
// so callers test for emptiness themselves.
bool ShopperUnsendable(const QString &Text)
{
    for (const QChar c : Text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == QChar(0xA6))
            return true;
    return false;
}

// The chooser owns its cursor here. All other methods go through the plain pointer m_cursor, so
// they work the same with either constructor.
TShopperChooser::TShopperChooser(Context Ctx)
    : m_ctx(std::move(Ctx)), m_own(std::make_unique<TTableCursor>(m_ctx.DM, m_ctx.Ui)), m_cursor(m_own.get())
{
}

// The cursor is borrowed and has to outlive the chooser, because the destructor still uses it.
TShopperChooser::TShopperChooser(Context Ctx, TTableCursor &Cursor) : m_ctx(std::move(Ctx)), m_cursor(&Cursor) {}

// Covers a chooser dropped without End: the history cursors go first, then the main cursor, and
// the club table only if this object opened it. The shopper object is not changed, and errors are
// swallowed because a destructor must not throw.
TShopperChooser::~TShopperChooser()
{
    try {
        leaveHistory();
        if (m_cursor->Active())
            m_cursor->Close();
        if (m_clubOpened)
            m_ctx.DM.tClub.Close();
    } catch (...) {
    }
}

QString TShopperChooser::TabName(Tab T)
{
    switch (T) {
    case Tab::Browse: return QStringLiteral("Browse");
    case Tab::Edit: return QStringLiteral("Edit");
    case Tab::Search: return QStringLiteral("Search");
    case Tab::Filter: return QStringLiteral("Filter");
    case Tab::History: return QStringLiteral("History");
    }
    return {};
}

QString TShopperChooser::PageName(Page P)
{
    return P == Page::Basic ? QStringLiteral("Basic") : QStringLiteral("Advanced");
}

QString TShopperChooser::AccountOf(const QString &Typed)
{
    return Typed.trimmed().toUpper();
}

// A closed cursor, a cursor at the end and a blank account field all give an empty text, so
// callers need only one test for "no customer here".
QString TShopperChooser::RowAccount() const
{
    if (!m_cursor->Active() || m_cursor->Eof())
        return {};
    return withoutBlanks(m_cursor->Field(AccountField));
}

// Joins one bracketed test for each filled field with AND: account a12 and surname Lee ask for A12
// equal to UPPER(ACCOUNTNUM) and LEE contained in UPPER(SURNAME). The result is empty both when
// nothing was typed and when a text cannot be sent; Search tells the two apart by looking at the
// typed texts.
QString TShopperChooser::SearchExpression(const QString &Account, const QString &Surname, const QString &FirstName,
                                          const QString &Phone)
{
    QStringList parts;
    const std::pair<const QString *, const char *> fields[] = {
        {&Account, "=UPPER(ACCOUNTNUM)"}, {&Surname, "$UPPER(SURNAME)"}, {&FirstName, "$UPPER(FIRSTNAME)"},
        {&Phone, "$UPPER(PHONE)"}};
    for (const auto &[text, test] : fields) {
        if (text->isEmpty())
            continue;
        if (unsendable(*text))
            return {};
        // The typed text is uppercased byte by byte with the dbf library's own function, to match
        // the UPPER() on the field side of the test.
        QByteArray upper = Cp1252::fromUnicode(*text);
        for (char &c : upper)
            c = dbf::xbUpper(c);
        parts << u'(' + literal(Cp1252::toUnicode(upper)) + QLatin1String(test) + u')';
    }
    return parts.join(QStringLiteral(" AND "));
}

void TShopperChooser::openLocal()
{
    m_cursor->Open(m_ctx.DM.tTracker);
    // Off a blank row (the one a packed table keeps) onto the first shopper with an account.
    if (m_cursor->Eof() || withoutBlanks(m_cursor->Field(AccountField)).isEmpty())
        m_cursor->Locate([](const TTableCursor::RowReader &Row) { return !withoutBlanks(Row(AccountField)).isEmpty(); });
    // The club table may already be open for someone else. m_clubOpened records that it was opened
    // here, and only then is it closed again.
    if (!m_ctx.DM.tClub.Active()) {
        m_ctx.DM.tClub.Open();
        m_clubOpened = true;
    }
}

void TShopperChooser::closeLocal()
{
    leaveHistory();
    if (m_cursor->Active())
        m_cursor->Close();
    if (m_clubOpened) {
        m_ctx.DM.tClub.Close();
        m_clubOpened = false;
    }
}

// Cursor and data set both use the remote copy, so both are closed, the cursor first. Calling this
// with nothing open does nothing.
void TShopperChooser::closeRemote()
{
    if (m_cursor->Active())
        m_cursor->Close();
    if (m_ctx.Remote && m_ctx.Remote->tTracker.Active())
        m_ctx.Remote->tTracker.Close();
}

bool TShopperChooser::Begin()
{
    m_result = Result::None;
    m_notFound = false;
    m_currentText.clear();
    m_chosen.clear();
    m_search = {};
    m_pageUse = false;
    // The mode is decided once here, and the other methods branch on m_remote until the next
    // Begin.
    m_remote = !m_ctx.Local();
    if (m_remote) {
        // Later remote code uses m_ctx.Remote without a test, so a missing remote or a failed
        // connection ends here with false.
        if (!m_ctx.Remote || !m_ctx.Connect())
            return false;
        m_tab = Tab::Search;
        m_page = Page::Basic;
        const QString current = m_ctx.Shopper.TrimmedAccount;
        // The current customer is fetched at once, so its name can be shown and m_chosen already
        // holds it: closing with OK and no new pick keeps that customer. If the request is
        // aborted, the chooser still opens, just without a current customer.
        if (!current.isEmpty() && !unsendable(current)) {
            try {
                if (readRemote(u'(' + literal(current.toUpper()) + QStringLiteral("=UPPER(ACCOUNTNUM))"))) {
                    m_chosen = current.toUpper();
                    m_currentText = QLatin1String(CurrentPrefix) + fullName(*m_cursor);
                }
            } catch (const SilentAbort &) {
            }
        }
        return true;
    }
    openLocal();
    const QString current = m_ctx.Shopper.TrimmedAccount;
    // Without a current customer the chooser starts on Search, and the store setting picks the
    // page. Otherwise it goes to the customer's row and opens Edit on the Advanced page.
    if (current.isEmpty()) {
        m_tab = Tab::Search;
        m_page = m_ctx.Store.GetQuickFS() ? Page::Basic : Page::Advanced;
    } else {
        m_page = Page::Advanced;
        m_cursor->Locate([&](const TTableCursor::RowReader &Row) { return withoutBlanks(Row(AccountField)) == current; });
        m_tab = Tab::Edit;
    }
    return true;
}

// Starts the use as a back-office page: local data whatever Local() says, on the Browse tab.
// EndPage is its counterpart and, unlike End, does not look at m_result.
void TShopperChooser::BeginPage()
{
    m_result = Result::None;
    m_notFound = false;
    m_search = {};
    m_pageUse = true;
    m_remote = false;
    openLocal();
    m_page = Page::Advanced;
    m_tab = Tab::Browse;
}

void TShopperChooser::EndPage()
{
    // A second call, or one without BeginPage, finds the cursor closed and leaves the shopper
    // object alone.
    if (!m_cursor->Active())
        return;
    leaveHistory();
    // The edited row is posted before its account is read, so the shopper is loaded from what the
    // table now holds.
    m_cursor->PostIfModified();
    const QString account = RowAccount();
    if (account != m_ctx.Shopper.TrimmedAccount)
        m_ctx.Shopper.SetAccount(account);
    closeLocal();
}

bool TShopperChooser::End()
{
    // Result::Cancel keeps the shopper as it was, Result::Abort clears it, and otherwise m_chosen
    // is loaded if it differs. The copy is closed first because loading a shopper reads into the
    // same table.
    if (m_remote) {
        closeRemote();
        if (m_result == Result::Cancel)
            return false;
        if (m_result == Result::Abort)
            m_ctx.Shopper.SetAccount(QString());
        else if (!m_chosen.isEmpty() && m_ctx.Shopper.TrimmedAccount != m_chosen)
            m_ctx.Shopper.SetAccount(m_chosen);
        return true;
    }
    try {
        leaveHistory();
        // The account has to be read while the cursor is still open, so closeLocal comes last.
        const QString account = RowAccount();
        if (m_result == Result::Abort)
            m_ctx.Shopper.SetAccount(QString());
        else if (m_ctx.Shopper.TrimmedAccount != account)
            m_ctx.Shopper.SetAccount(account);
        // The notice reads the cursor's row too, and so also has to run before closeLocal. If this
        // or SetAccount throws, the handler closes the tables and passes the error on.
        birthdayNotice();
    } catch (...) {
        closeLocal();
        throw;
    }
    closeLocal();
    return true;
}

void TShopperChooser::birthdayNotice()
{
    if (!m_cursor->Active() || m_cursor->Eof())
        return;
    const QDate birthday = m_cursor->DateField(QStringLiteral("BIRTHDAY"));
    const QDate today = m_ctx.Today();
    // Only day and month count: a birth date of 5 March 1980 gives the notice on 5 March 2024.
    if (!birthday.isValid() || birthday.day() != today.day() || birthday.month() != today.month())
        return;
    // The outer trim removes the joining blank when one of the names is missing. With both missing
    // the greeting says "Customer".
    QString name = (m_cursor->Field(QStringLiteral("FIRSTNAME")).trimmed() + u' '
                    + m_cursor->Field(QStringLiteral("SURNAME")).trimmed())
                       .trimmed();
    if (name.isEmpty())
        name = QStringLiteral("Customer");
    m_ctx.Ui.MessageOk(QString::fromLatin1(BirthdayText).arg(name), QString::fromLatin1(BirthdayCaption));
}

// The expiry day itself still counts as valid: with 30 June stored, 30 June passes and 1 July does
// not. A row without a date does not expire, and with the store setting off nothing does.
bool TShopperChooser::expired()
{
    if (!m_ctx.Store.GetFSExpiry() || !m_cursor->Active() || m_cursor->Eof())
        return false;
    const QDate expiry = m_cursor->DateField(QStringLiteral("EXP_DATE"));
    return expiry.isValid() && m_ctx.Today() > expiry;
}

void TShopperChooser::Scan(const QString &Text)
{
    if (m_remote)
        scanRemote(Text);
    else
        scanLocal(Text);
}

void TShopperChooser::scanLocal(const QString &Text)
{
    // FSStart counts from 1: start 3 and length 4 take "A123" out of "99A123X". A start below 1 is
    // raised to 1. A negative length would make mid take the whole rest of the text, so it becomes
    // 0, which gives an empty account and counts as not found.
    const int start = std::max(1, m_ctx.Ini.FSStart.GetValue());
    const int length = std::max(0, m_ctx.Ini.FSLength.GetValue());
    const QString account = Text.mid(start - 1, length);
    m_cursor->PostIfModified();
    const bool found = !account.isEmpty() && m_cursor->Locate([&](const TTableCursor::RowReader &Row) {
        return withoutBlanks(Row(AccountField)) == account;
    });
    if (!found) {
        m_notFound = true;
        return;
    }
    m_ctx.Shopper.SetAccount(RowAccount());
    if (expired()) {
        m_ctx.Ui.MessageOk(QString::fromLatin1(ExpiredText), QString::fromLatin1(ExpiredCaption));
        m_notFound = false;
        return;
    }
    m_result = Result::OK;
}

// Sends a read of the tracker table with the expression as its filter, loads the reply into the
// remote copy and opens the cursor on it. True means at least one row is there and the cursor is
// open; after false the copy is closed. SilentAbort is left to the callers, which treat it
// differently.
bool TShopperChooser::readRemote(const QString &Expression)
{
    closeRemote();
    TRxTx rx;
    rx.ReplyLines = m_ctx.Shopper.request(
        {commandBytes({QStringLiteral("dbf"), QStringLiteral("read"), QStringLiteral("tracker")}),
         Cp1252::fromUnicode(QStringLiteral("filter=(") + Expression + u')')});
    if (!m_ctx.DM.LoadDataReply(rx, m_ctx.Remote->tTracker)) {
        m_ctx.Remote->tTracker.Close();
        return false;
    }
    // The data set is closed after loading so that the cursor can open it itself.
    m_ctx.Remote->tTracker.Close();
    m_cursor->Open(m_ctx.Remote->tTracker);
    if (m_cursor->RecordCount() > 0)
        return true;
    closeRemote();
    return false;
}

void TShopperChooser::scanRemote(const QString &Text)
{
    m_currentText.clear();
    const int start = std::max(1, m_ctx.Ini.FSStart.GetValue());
    const int length = std::max(0, m_ctx.Ini.FSLength.GetValue());
    // The start is at least 1, so an empty text always lands here and means OK with whoever is
    // already chosen. A text that ends before the account begins, such as "123" with start 5, is
    // reported as not found.
    if (Text.size() < start) {
        if (Text.isEmpty())
            m_result = Result::OK;
        else
            m_notFound = true;
        return;
    }
    const QString account = AccountOf(Text.mid(start - 1, length));
    if (account.isEmpty() || unsendable(account)) {
        m_notFound = true;
        return;
    }
    bool found = false;
    try {
        found = readRemote(u'(' + literal(account) + QStringLiteral("=UPPER(ACCOUNTNUM))"));
    } catch (const SilentAbort &) {
        // An aborted request ends the chooser as Cancel, so End leaves the shopper untouched.
        // Search, by contrast, treats an abort as nobody found.
        m_result = Result::Cancel;
        return;
    }
    if (!found) {
        m_notFound = true;
        return;
    }
    m_notFound = false;
    // The expiry date comes from the fetched row, so it is checked before the copy is closed. An
    // expired customer does not reach m_chosen.
    if (expired()) {
        closeRemote();
        m_ctx.Ui.MessageOk(QString::fromLatin1(ExpiredText), QString::fromLatin1(ExpiredCaption));
        return;
    }
    m_chosen = account;
    // Loading the shopper reads its row into the same copy.
    closeRemote();
    m_ctx.Shopper.SetAccount(account);
    // The row is closed by now, so the name comes from the shopper just loaded.
    m_currentText = QLatin1String(CurrentPrefix) + m_ctx.Shopper.Name;
    m_result = Result::OK;
}

void TShopperChooser::Search(const QString &Account, const QString &Surname, const QString &FirstName,
                             const QString &Phone)
{
    const auto nobody = [this] {
        m_ctx.Ui.MessageOk(QString::fromLatin1(NobodyText), QString::fromLatin1(NobodyCaption));
    };
    if (m_remote) {
        const QString expression = SearchExpression(Account, Surname, FirstName, Phone);
        bool found = false;
        if (!expression.isEmpty()) {
            try {
                found = readRemote(expression);
            } catch (const SilentAbort &) {
            }
        } else if ((Account + Surname + FirstName + Phone).isEmpty()) {
            // All four fields are blank, so the filter .T. fetches every customer. If the
            // expression is empty because a text cannot be sent, no request is made and the nobody
            // box follows.
            try {
                found = readRemote(QStringLiteral(".T."));
            } catch (const SilentAbort &) {
            }
        }
        if (found)
            m_tab = Tab::Filter;
        else
            nobody();
        return;
    }
    // Locally the account has to equal the typed text, while surname, first name and phone only
    // have to contain theirs.
    std::vector<TTableCursor::Filter> parts;
    if (!Account.isEmpty())
        parts.push_back(TTableCursor::FieldEquals(AccountField, Account));
    const std::pair<const char *, const QString *> contained[] = {
        {"SURNAME", &Surname}, {"FIRSTNAME", &FirstName}, {"PHONE", &Phone}};
    for (const auto &[field, text] : contained)
        if (!text->isEmpty())
            parts.push_back(TTableCursor::FieldContains(QLatin1String(field), *text));
    leaveHistory();
    m_search = TTableCursor::And(std::move(parts));
    m_cursor->SetFilter(m_search);
    if (m_cursor->RecordCount() == 0) {
        m_cursor->ClearFilter();
        m_search = {};
        nobody();
        return;
    }
    // A single match opens straight in Edit. The filter and m_search are dropped, so the other
    // customers can be reached again and the Filter tab has nothing to put back.
    if (m_cursor->RecordCount() == 1) {
        m_cursor->ClearFilter();
        m_search = {};
        m_tab = Tab::Edit;
        return;
    }
    // m_search is kept, so SetTab can apply the filter again after another tab was shown.
    m_tab = Tab::Filter;
}

void TShopperChooser::ClearFields()
{
    m_notFound = false;
}

void TShopperChooser::ShowAdvanced()
{
    m_page = Page::Advanced;
    m_tab = Tab::Search;
}

void TShopperChooser::SetTab(Tab T)
{
    if (T == m_tab)
        return;
    if (m_remote) {
        // The remote chooser shows Search, Filter and History only.
        if (T == Tab::Search || T == Tab::Filter || T == Tab::History)
            m_tab = T;
        return;
    }
    // What the old tab set up is undone before the new one starts: history cursors are closed and
    // the search filter is lifted. m_search itself survives, so going back to Filter restores the
    // same rows.
    if (m_tab == Tab::History)
        leaveHistory();
    if (m_tab == Tab::Filter && m_cursor->Filtered())
        m_cursor->ClearFilter();
    m_tab = T;
    if (T == Tab::Filter && m_search)
        m_cursor->SetFilter(m_search);
    if (T == Tab::History)
        enterHistory();
}

void TShopperChooser::Select()
{
    if (m_remote) {
        // Nothing was fetched or picked, so OK stands for m_chosen as it is: the customer found by
        // Begin, or none.
        if (!m_cursor->Active()) {
            m_result = Result::OK;
            return;
        }
        if (m_cursor->RecordCount() == 0 || m_cursor->Eof())
            return;
        const QString account = RowAccount();
        if (account.isEmpty()) {
            m_ctx.Ui.MessageOk(QString::fromLatin1(NoneSelectedText), QString::fromLatin1(InformationCaption));
            m_result = Result::Cancel;
            return;
        }
        if (expired()) {
            m_ctx.Ui.MessageOk(QString::fromLatin1(ExpiredText), QString::fromLatin1(ExpiredCaption));
            return;
        }
        // The shopper is not loaded here; End does that after closing the copy.
        m_chosen = account;
        m_result = Result::OK;
        return;
    }
    if (m_tab == Tab::History)
        SetTab(Tab::Edit);
    // A changed account has to be posted before RowAccount decides whether a customer is selected.
    m_cursor->PostIfModified();
    if (RowAccount().isEmpty()) {
        m_ctx.Ui.MessageOk(QString::fromLatin1(NoneSelectedText), QString::fromLatin1(InformationCaption));
        m_result = Result::Cancel;
        return;
    }
    if (expired()) {
        m_ctx.Ui.MessageOk(QString::fromLatin1(ExpiredText), QString::fromLatin1(ExpiredCaption));
        // m_result is not set, so the chooser stays open and another customer can be picked.
        return;
    }
    m_result = Result::OK;
}

// Gives up the choice, not the edits: in local mode a changed row is still posted. Abort makes End
// clear the shopper, while Result::Cancel in remote mode would keep it.
void TShopperChooser::Cancel()
{
    if (!m_remote) {
        if (m_tab == Tab::History)
            SetTab(Tab::Edit);
        m_cursor->PostIfModified();
    }
    m_result = Result::Abort;
}

// The keys work on the Advanced page only. The answer says whether the key was used, not whether
// Select or a tab change had an effect.
bool TShopperChooser::FunctionKey(int Number)
{
    if (m_page != Page::Advanced)
        return false;
    switch (Number) {
    case 1: SetTab(Tab::Browse); return true;
    case 2: SetTab(Tab::Edit); return true;
    case 3: SetTab(Tab::Search); return true;
    case 4: SetTab(Tab::Filter); return true;
    case 5: SetTab(Tab::History); return true;
    case 11: Cancel(); return true;
    case 12: Select(); return true;
    default: return false;
    }
}

bool TShopperChooser::Create()
{
    const QString account =
        AccountOf(StoredText::PromptText(m_ctx.Ui, QString(), AccountLength, QString::fromLatin1(AccountTitle)));
    if (account.isEmpty())
        return false;
    m_cursor->PostIfModified();
    // The account already exists: the cursor now stands on its row, Browse shows it, and false
    // tells the caller that no row was added.
    if (m_cursor->Locate(TTableCursor::FieldEquals(AccountField, account))) {
        SetTab(Tab::Browse);
        return false;
    }
    // Set before Insert, so that the number is in place when the new row is made.
    m_ctx.DM.NewAccountNumber = account;
    m_cursor->Insert();
    SetTab(Tab::Edit);
    return true;
}

bool TShopperChooser::Delete()
{
    return MayDelete() && m_cursor->Delete();
}

// A customer with money owing on a layby may not be deleted, and a row without an account is
// refused silently.
bool TShopperChooser::MayDelete()
{
    const QString account = RowAccount().toUpper();
    if (account.isEmpty())
        return false;
    int owing = 0;
    {
        // The layby file is read through a handle of its own, read-only, so no shared cursor
        // moves. The inner block closes it before the message box waits for the user.
        dbf::DbfTable laybys;
        laybys.open(LocalPath(m_ctx.DM.tLaybyHead.FilePath()), dbf::DbfTable::OpenMode::ReadOnly);
        for (laybys.goTop(); !laybys.eof(); laybys.skip()) {
            // An empty or unreadable amount counts as nothing owing. Only the sign of the mantissa
            // matters, so its decimals need no scaling, and a settled layby of 0 does not block.
            const dbf::DbfNumber due = laybys.number("OWING");
            if (!due.empty && !due.invalid && due.mantissa > 0
                && Cp1252::toUnicode(QByteArray::fromStdString(laybys.text("CUSTOMER"))).trimmed() == account)
                ++owing;
        }
    }
    if (owing > 0) {
        m_ctx.Ui.MessageOk(QString::fromLatin1(LaybyText), QString::fromLatin1(LaybyCaption));
        return false;
    }
    return true;
}

void TShopperChooser::enterHistory()
{
    leaveHistory();
    const QString account = RowAccount();
    m_heads = std::make_unique<TTableCursor>(m_ctx.DM, m_ctx.Ui);
    m_heads->Open(m_ctx.DM.tPosHead, QString());
    m_heads->SetOrder(QString());
    // The account is captured by value because the filter is used long after this method has
    // returned. A blank account matches no sale, not the sales without a customer.
    m_heads->SetFilter([account](const TTableCursor::RowReader &Row) {
        return !account.isEmpty() && Row(QStringLiteral("CUSTOMER")).trimmed() == account;
    });
    // The history opens on the last head in table order. The lines cursor is created only when
    // there is a head, which is why other methods test m_lines.
    m_heads->Last();
    if (m_heads->RecordCount() > 0) {
        m_lines = std::make_unique<TTableCursor>(m_ctx.DM, m_ctx.Ui);
        m_lines->Open(m_ctx.DM.tPosLine, QStringLiteral("POSNUMLN"));
        rangeLines();
    }
}

void TShopperChooser::rangeLines()
{
    if (!m_lines)
        return;
    // Both ends of the range are the same sale number, so only that sale's lines show. The number
    // is passed as stored, and trimming serves only the test; without a number the key becomes
    // "!", so the range is not set on a blank key.
    QString number = m_heads && !m_heads->Eof() ? m_heads->Field(QStringLiteral("NUMBER")) : QString();
    if (number.trimmed().isEmpty())
        number = QStringLiteral("!");
    m_lines->SetRange(number, number);
}

// The lines close before the heads they depend on. Since both pointers are reset, this can be
// called at any time and does nothing the second time.
void TShopperChooser::leaveHistory()
{
    if (m_lines) {
        m_lines->ClearRange();
        m_lines->Close();
        m_lines.reset();
    }
    if (m_heads) {
        m_heads->ClearFilter();
        m_heads->Close();
        m_heads.reset();
    }
}

void TShopperChooser::PriorHeader()
{
    if (!m_heads)
        return;
    // The lines do not follow the head by themselves, so each move has to set their range again.
    m_heads->Prior();
    rangeLines();
}

void TShopperChooser::NextHeader()
{
    if (!m_heads)
        return;
    m_heads->Next();
    rangeLines();
}

void TShopperChooser::AddItemsToSale()
{
    if (!AddItemsOffered() || !m_lines)
        return;
    // The codes are copied before the first sale, so nothing that SellCode does can disturb the
    // walk through the lines.
    QStringList codes;
    for (const std::uint32_t r : m_lines->RecNos())
        codes << m_lines->FieldOf(r, QStringLiteral("CODE")).trimmed();
    for (const QString &code : codes)
        m_ctx.SellCode(code);
}

QStringList TShopperChooser::ClubEntries() const
{
    QStringList entries;
    if (m_remote)
        return entries;
    // The club file is read through a separate read-only handle, so the open club table keeps its
    // position. Code G with the description Gold gives "G=Gold"; rows with a blank code are left
    // out.
    dbf::DbfTable clubs;
    clubs.open(LocalPath(m_ctx.DM.tClub.FilePath()), dbf::DbfTable::OpenMode::ReadOnly);
    for (clubs.goTop(); !clubs.eof(); clubs.skip()) {
        const QString code = Cp1252::toUnicode(QByteArray::fromStdString(clubs.text("CLUB"))).trimmed();
        if (!code.isEmpty())
            entries << code + u'=' + Cp1252::toUnicode(QByteArray::fromStdString(clubs.text("CLUBDESC"))).trimmed();
    }
    return entries;
}

void TShopperChooser::SetClub(const QString &Code)
{
    // The new club stays a pending change of the row until a later PostIfModified, for example in
    // Select or Cancel.
    if (m_cursor->Active() && !m_cursor->Eof())
        m_cursor->SetField(QStringLiteral("CLUB"), Code);
}

QDate TShopperChooser::BirthdayStart() const
{
    const QDate stored = m_cursor->Active() && !m_cursor->Eof()
                             ? m_cursor->DateField(QStringLiteral("BIRTHDAY"))
                             : QDate();
    // Without a stored birthday the calendar starts 7300 days back, 20 times 365: from 1 January
    // 2021 that is 6 January 2001, as five leap days fall in between.
    return stored.isValid() ? stored : m_ctx.Today().addDays(-7300);
}

QDate TShopperChooser::ExpiryStart() const
{
    const QDate stored = m_cursor->Active() && !m_cursor->Eof()
                             ? m_cursor->DateField(QStringLiteral("EXP_DATE"))
                             : QDate();
    return stored.isValid() ? stored : m_ctx.Today();
}

void TShopperChooser::SetDate(const QString &Field, const QDate &Date)
{
    // An invalid date is ignored, so a stored date cannot be emptied this way.
    if (!m_cursor->Active() || m_cursor->Eof() || !Date.isValid())
        return;
    m_cursor->SetDateField(Field, Date);
}

// Makes sure the shopper object holds the customer on the row before the history is shown; false
// means a box has told the user that there is none.
bool TShopperChooser::HistoryAccount()
{
    if (m_remote) {
        if (!m_cursor->Active() || m_cursor->Eof() || m_cursor->RecordCount() == 0) {
            m_ctx.Ui.MessageOk(QString::fromLatin1(NoRemoteShopperText), QString::fromLatin1(InformationCaption));
            return false;
        }
        const QString account = RowAccount();
        if (account != m_ctx.Shopper.TrimmedAccount) {
            // Loading the shopper reads its row into the same copy, which is then opened again.
            closeRemote();
            m_ctx.Shopper.SetAccount(account);
            m_cursor->Open(m_ctx.Remote->tTracker);
        }
        return true;
    }
    // Posting first lets a changed account count, and the shopper is loaded again only when its
    // account differs.
    m_cursor->PostIfModified();
    const QString account = RowAccount();
    if (account.isEmpty()) {
        m_ctx.Ui.MessageOk(QString::fromLatin1(NoHistoryShopperText), QString::fromLatin1(InformationCaption));
        return false;
    }
    if (account != m_ctx.Shopper.TrimmedAccount)
        m_ctx.Shopper.SetAccount(account);
    return true;
}

} // namespace norvik
