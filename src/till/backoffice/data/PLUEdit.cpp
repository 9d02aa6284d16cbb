/*
 * Runs the item editor's prompts and rules over one open item table: field changes, renumbering,
 * recaptioning, new items, deletion, finds and selection lists. Edits go through m_cursor, while
 * number lookups go through reader(), a separate read-only handle on the same file, so a search
 * leaves the edited row alone until GoTo is called with the record found. Open must come before
 * the editing calls, and Close sends the notices still pending. Renumbering and recaptioning ask
 * about the menus first, post the item next and rewrite the matching menu buttons last.
 */
#include "PLUEdit.h"

#include "till/backoffice/data/cursor/ItemNotices.h"
#include "till/backoffice/data/cursor/StoredText.h"
#include "core/base/Cp1252.h"
#include "core/base/Currency.h"
#include "core/base/Exceptions.h"
#include "dbf/DbfTable.h"
#include "dbf/NtxTable.h"
#include "till/foundation/base/DbfDataSet.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/TillUi.h"

#include <QFileInfo>
#include <stdexcept>

namespace norvik {

namespace {

constexpr int NumberWidth = 16;
constexpr int CaptionWidth = 40;

QString text(const std::string &raw)
{
    return Cp1252::toUnicode(QByteArray::fromStdString(raw));
}

// The match is case-sensitive, so callers upper-case the name first. PQTYONHAND is left out
// because it gets the number keyboard; Set and AskMoney name it separately.
bool isMoneyField(const QString &f)
{
    static const QStringList money = {"PRICE1", "PRICE2", "PRICE3", "PRICE4", "PRICE5", "PRICE6", "COST", "SPECIAL1"};
    return money.contains(f);
}

// Leaves the menu table as it was found, on every path.
class MenuWalk {
public:
    explicit MenuWalk(TDbfDataSet &Menu) : m_menu(Menu), m_wasOpen(Menu.Active())
    {
        if (!m_wasOpen)
            m_menu.Open();
    }
    ~MenuWalk()
    {
        if (!m_wasOpen)
            m_menu.Close();
    }
    MenuWalk(const MenuWalk &) = delete;
    MenuWalk &operator=(const MenuWalk &) = delete;
    // An item button (not a menu header, not a link to a menu) for Number.
    bool ItemButtonFor(const QString &Number) const
    {
        // Number must come trimmed, since the stored number is trimmed before this case-sensitive
        // comparison.
        return m_menu.AsString(QStringLiteral("ITEM_NO")) != QLatin1String("000") &&
               m_menu.AsBoolean(QStringLiteral("L_PLU")) &&
               m_menu.AsString(QStringLiteral("PLU_NUM")).trimmed() == Number;
    }
    // Writes the row with Change under its lock; false (logged by RLock) when another holds it.
    template <class Change> bool Write(TDM &Dm, Change change)
    {
        if (!Dm.RLock(m_menu))
            return false;
        // Whatever change or Post throws, the edit is dropped and the record unlocked before the
        // exception goes on; otherwise the row would stay locked for other users.
        try {
            m_menu.Edit();
            change();
            m_menu.Post();
        } catch (...) {
            m_menu.Cancel();
            m_menu.Table().table().unlockRecord();
            throw;
        }
        m_menu.Table().table().unlockRecord();
        return true;
    }

private:
    TDbfDataSet &m_menu;
    bool m_wasOpen;
};

} // namespace

// m_p is declared before m_cursor, so it is already filled when the cursor takes DM and Ui from
// it; P itself has been moved from by then.
TPLUEdit::TPLUEdit(Parts P) : m_p(std::move(P)), m_cursor(m_p.DM, m_p.Ui) {}

TPLUEdit::~TPLUEdit()
{
    // A destructor must not throw, so errors end here. Cancel comes before Close because closing
    // would post a pending change, and an editor destroyed without Close drops it.
    try {
        if (m_cursor.Active()) {
            m_cursor.Cancel();
            m_cursor.Close();
        }
    } catch (...) {
    }
}

QString TPLUEdit::store() const
{
    return m_p.Store.GetStoreNumber();
}

QString TPLUEdit::NumberKey(const QString &Number)
{
    // "abc" becomes 13 blanks and "ABC". A text longer than 16 is not cut, so the prompts check
    // the length themselves before a number is stored.
    return Number.trimmed().toUpper().rightJustified(NumberWidth, u' ');
}

dbf::NtxTable &TPLUEdit::reader()
{
    // Opened at first use and kept until Close drops it. The index name is built from the store
    // number at that moment, so the handle stays tied to that store.
    if (!m_reader) {
        TDbfDataSet &ds = m_p.DM.tEditPLU__;
        auto r = std::make_unique<dbf::NtxTable>();
        r->open(LocalPath(ds.FilePath()), dbf::DbfTable::OpenMode::ReadOnly);
        const QString folder = QFileInfo(ds.FilePath()).absolutePath();
        r->attach({LocalPath(folder + QStringLiteral("/PLNUL") + store() + QStringLiteral(".NTX"))});
        r->setOrder(("PLNUL" + store()).toStdString());
        m_reader = std::move(r);
    }
    return *m_reader;
}

void TPLUEdit::Open(const QString &Number)
{
    m_captions.clear();
    m_cursor.Open(m_p.DM.tEditPLU__, QStringLiteral("PLNUL") + store());
    if (Number.trimmed().isEmpty())
        return;
    dbf::NtxTable &r = reader();
    // A soft seek stops at the first key at or after the wanted one: with items 100 and 200,
    // asking for 150 lands on 200.
    if (!r.seek(Cp1252::fromUnicode(NumberKey(Number)).toStdString(), dbf::NtxTable::SeekMode::Soft))
        return;
    // The reader also sees records the editing view hides, so it walks on until the cursor accepts
    // one.
    for (; !r.eof(); r.skip(1))
        if (m_cursor.GoTo(r.recNo()))
            return;
}

void TPLUEdit::Close()
{
    if (m_cursor.Active())
        m_cursor.Close();
    m_reader.reset();
    if (!m_p.Notices.Flush())
        m_p.Ui.MessageOk(QString::fromLatin1(ItemNotices::PendingText).arg(m_p.Notices.Pending().size()),
                         QString::fromLatin1(ItemNotices::PendingCaption));
}

bool TPLUEdit::Active() const
{
    return m_cursor.Active();
}

QString TPLUEdit::Get(const QString &Field) const
{
    return m_cursor.Field(Field.toUpper());
}

void TPLUEdit::Set(const QString &Field, const QString &Value)
{
    // Checks and conversions come first and SetField last, so a value that throws leaves the edit
    // as it was. Fields without a branch of their own pass unchanged once StoredText accepts them.
    const QString f = Field.toUpper();
    if (f == QLatin1String("PLU_NUM") || f == QLatin1String("CAPTION"))
        throw std::invalid_argument("PLU_NUM and CAPTION change only through their prompts");
    if (!StoredText::Allowed(Value, f == QLatin1String("NOTES") ? StoredText::Breaks::Kept
                                                                 : StoredText::Breaks::Refused))
        throw std::invalid_argument(StoredText::RefusedText);
    QString v = Value;
    if (f == QLatin1String("TAX")) {
        bool ok = false;
        const int i = Value.toInt(&ok);
        if (!ok || i < 0 || i > 5)
            throw std::invalid_argument("TAX takes a tax-rate index 0 to 5");
    } else if (f.startsWith(QLatin1String("MENU")) && f.size() == 5) {
        // Padded or cut to exactly five characters: "12" is stored as "12" and three blanks, and a
        // blank value as five blanks.
        v = Value.trimmed().leftJustified(5, u' ', true);
    } else if (f == QLatin1String("DEPT") || f == QLatin1String("GROUP") || f == QLatin1String("PRIORITY")) {
        bool ok = false;
        Value.toInt(&ok);
        if (!ok)
            throw std::invalid_argument("not a number entry");
    } else if (isMoneyField(f) || f == QLatin1String("PQTYONHAND")) {
        // The parsed amount is stored, not the typed text, and dollar signs are removed before
        // parsing: "$12.50" is read as 12.50.
        Currency c;
        if (!Currency::tryParse(Value.trimmed().remove(u'$').toStdString(), c))
            throw std::invalid_argument("not an amount");
        v = QString::fromStdString(c.toPlain());
    }
    m_cursor.SetField(f, v);
}

bool TPLUEdit::Post()
{
    return m_cursor.TryPost();
}

QString TPLUEdit::MoneyText(const QString &Field) const
{
    const QString f = Field.toUpper();
    // With the setting at 3, a price of 1.5 shows as "$1.500" while a cost of 1.5 still shows as
    // "$1.50".
    const int places =
        f != QLatin1String("COST") &&
                m_p.Ini.ReadInteger(Setting::DecimalsDollars) == 3
            ? 3
            : 2;
    return u'$' + QString::fromStdString(m_cursor.MoneyField(f).toFixed(places));
}

bool TPLUEdit::AskMoney(const QString &Field)
{
    const QString f = Field.toUpper();
    const bool qty = f == QLatin1String("PQTYONHAND");
    if (!qty && !isMoneyField(f))
        throw std::invalid_argument("not a money field");
    const Currency now = m_cursor.MoneyField(f);
    const Currency answer = qty ? m_p.Ui.KeyBoardFloat(now, false, QStringLiteral("Enter Number"))
                                : m_p.Ui.KeyBoardMoney(now, QStringLiteral("Enter Money"));
    if (answer == now)
        return false;
    m_cursor.SetMoneyField(f, answer);
    return true;
}

std::uint32_t TPLUEdit::FindNumber(const QString &Number, std::uint32_t Except)
{
    // Starts at the first index entry with the key and walks over its duplicates, passing deleted
    // records and Except. PSTATUS is not looked at, so a hidden "#" item also makes its number
    // taken. Record numbers start at 1, which leaves 0 free to mean none.
    const QString key = NumberKey(Number);
    const std::string probe = Cp1252::fromUnicode(key).toStdString();
    dbf::NtxTable &r = reader();
    if (!r.seek(probe))
        return 0;
    for (; !r.eof(); r.skip(1)) {
        if (NumberKey(text(r.table().text("PLU_NUM"))) != key)
            break;
        if (!r.table().deleted() && r.recNo() != Except)
            return r.recNo();
    }
    return 0;
}

bool TPLUEdit::GoToNumber(const QString &Number)
{
    const QString key = NumberKey(Number);
    dbf::NtxTable &r = reader();
    if (!r.seek(Cp1252::fromUnicode(key).toStdString()))
        return false;
    // Several records can share a key and the first may be hidden from the editing view, so each
    // is offered to the cursor until it accepts one.
    for (; !r.eof() && NumberKey(text(r.table().text("PLU_NUM"))) == key; r.skip(1))
        if (m_cursor.GoTo(r.recNo()))
            return true;
    return false;
}

// A typed number that may be stored and is free; false after its box.
bool TPLUEdit::numberTyped(const QString &Answer, std::uint32_t Except)
{
    if (!StoredText::Allowed(Answer)) {
        m_p.Ui.MessageOk(QString::fromUtf8(StoredText::RefusedText), QString::fromLatin1(StoredText::RefusedCaption));
        return false;
    }
    if (FindNumber(Answer, Except) != 0) {
        m_p.Ui.MessageOk(QString::fromLatin1(InUseText), QStringLiteral("Error"));
        return false;
    }
    return true;
}

bool TPLUEdit::ChangeNumber()
{
    if (m_cursor.RecNo() == 0)
        return false;
    const QString old = m_cursor.Field(QStringLiteral("PLU_NUM")).trimmed();
    const QString answer =
        m_p.Ui.KeyBoardText(old, NumberWidth, QStringLiteral("Enter / Scan PLU Number")).trimmed();
    // Blank, unchanged and overlong answers end the prompt without a box. The comparison is exact,
    // so a change of case alone, "abc" to "ABC", goes on as a renumbering.
    if (answer.isEmpty() || answer == old || answer.size() > NumberWidth)
        return false;
    // The item's own record is exempt from the in-use test; otherwise a change of case would find
    // the item itself and be refused.
    const std::uint32_t row = m_cursor.RecNo();
    if (!numberTyped(answer, row))
        return false;
    // Asked before the append hold is taken, so the hold does not last while the question waits
    // for an answer.
    const bool menus = m_p.Ui.MessageYesNo(QStringLiteral("Update the menus with the new PLU Number ?"),
                                           QStringLiteral("Update Menus"));
    {
        // Another user may have taken the number while the question was open, so it is checked
        // again with appends held. The hold ends with this block, before the menu walk starts.
        dbf::DbfTable::AppendHold hold(m_p.DM.tEditPLU__.Table().table());
        if (!numberTyped(answer, row))
            return false;
        try {
            m_cursor.SetField(QStringLiteral("PLU_NUM"), answer.rightJustified(NumberWidth, u' '));
            if (!m_cursor.Post()) {
                m_cursor.Cancel();
                return false;
            }
        } catch (const SilentAbort &) {
            // The data module has shown its box before throwing SilentAbort; what remains is to
            // drop the edit.
            m_cursor.Cancel();
            return false;
        }
    }
    if (menus)
        renumberMenus(old, answer);
    m_p.Notices.Send(old, QStringLiteral("TPLUEdit.ChangeNumber"));
    return true;
}

void TPLUEdit::renumberMenus(const QString &Old, const QString &New)
{
    TDbfDataSet &menu = m_p.DM.tTLEXMenu;
    MenuWalk walk(menu);
    // When a button is locked elsewhere, Write returns false and the walk goes on to the next one,
    // leaving that button as it is.
    for (menu.First(); !menu.Eof(); menu.Next())
        if (walk.ItemButtonFor(Old))
            walk.Write(m_p.DM, [&] { menu.SetAsString(QStringLiteral("PLU_NUM"), New); });
}

bool TPLUEdit::ChangeCaption()
{
    if (m_cursor.RecNo() == 0)
        return false;
    const QString old = m_cursor.Field(QStringLiteral("CAPTION"));
    const QString answer = StoredText::PromptText(m_p.Ui, old, CaptionWidth, QStringLiteral("Enter String"));
    if (answer == old || !StoredText::Allowed(answer))
        return false;
    const bool menus = m_p.Ui.MessageYesNo(QStringLiteral("Update the menus with the new caption ?"),
                                           QStringLiteral("Update Menus"));
    // Unlike a number, a caption is not tested for duplicates, so no append hold is taken.
    try {
        m_cursor.SetField(QStringLiteral("CAPTION"), answer);
        if (!m_cursor.Post()) {
            m_cursor.Cancel();
            return false;
        }
    } catch (const SilentAbort &) {
        m_cursor.Cancel();
        return false;
    }
    if (menus) {
        recaptionMenus(m_cursor.Field(QStringLiteral("PLU_NUM")).trimmed(), answer);
        // The callback may be unset, and calling an empty std::function throws.
        if (m_p.ForceMenuCopy)
            m_p.ForceMenuCopy();
    }
    return true;
}

void TPLUEdit::recaptionMenus(const QString &Number, const QString &Caption)
{
    TDbfDataSet &menu = m_p.DM.tTLEXMenu;
    MenuWalk walk(menu);
    for (menu.First(); !menu.Eof(); menu.Next()) {
        if (!walk.ItemButtonFor(Number))
            continue;
        const QString title = menu.AsString(QStringLiteral("TITLE")).trimmed();
        walk.Write(m_p.DM, [&] {
            // CAPTION is replaced without asking, but TITLE follows only where the user agrees,
            // button by button.
            menu.SetAsString(QStringLiteral("CAPTION"), Caption);
            if (m_p.Ui.MessageYesNo(QStringLiteral("Update menu item \"%1\" to \"%2\" ?").arg(title, Caption),
                                    QStringLiteral("Update Menu")))
                menu.SetAsString(QStringLiteral("TITLE"), Caption);
        });
    }
}

bool TPLUEdit::Insert()
{
    QString number;
    for (;;) {
        // A blank or overlong answer abandons the new item; a number that is taken or holds
        // refused characters shows its box and is asked for again.
        number = m_p.Ui.KeyBoardText(QString(), NumberWidth, QStringLiteral("Enter/Scan a unique PLU number")).trimmed();
        if (number.isEmpty() || number.size() > NumberWidth)
            return false;
        if (numberTyped(number, 0))
            break;
    }
    QString caption;
    // A blank caption is refused and asked again; a second blank one in a row (the keyboard
    // cancelled) abandons the new item, nothing written.
    bool blankBefore = false;
    for (;;) {
        caption = m_p.Ui.KeyBoardText(QString(), CaptionWidth, QStringLiteral("Enter product Caption"));
        if (caption.trimmed().isEmpty()) {
            if (blankBefore)
                return false;
            blankBefore = true;
            m_p.Ui.MessageOk(QStringLiteral("A Valid Caption is required before saving the PLU details"),
                             QStringLiteral("Enter Valid Caption"));
            continue;
        }
        // Any non-blank caption ends the run, so blank, refused text, blank asks once more instead
        // of giving up.
        blankBefore = false;
        if (StoredText::Allowed(caption))
            break;
        m_p.Ui.MessageOk(QString::fromUtf8(StoredText::RefusedText), QString::fromLatin1(StoredText::RefusedCaption));
    }
    const int tax = DefaultTax();
    // The hold covers the second check and the post, so a number found free stays free until its
    // record is written. Both prompts lie before it.
    dbf::DbfTable::AppendHold hold(m_p.DM.tEditPLU__.Table().table());
    if (!numberTyped(number, 0))
        return false;
    try {
        m_cursor.Insert();
        // Written through the cursor directly, because Set refuses PLU_NUM and CAPTION.
        m_cursor.SetField(QStringLiteral("PLU_NUM"), number.rightJustified(NumberWidth, u' '));
        m_cursor.SetField(QStringLiteral("CAPTION"), caption);
        m_cursor.SetField(QStringLiteral("TAX"), QString::number(tax));
        return m_cursor.Post();
    } catch (const SilentAbort &) {
        m_cursor.Cancel();
        return false;
    }
}

bool TPLUEdit::Delete()
{
    return m_cursor.TryDelete();
}

bool TPLUEdit::Find()
{
    const QString answer =
        m_p.Ui.KeyBoardText(QString(), NumberWidth, QStringLiteral("Scan PLU number or ? for caption"))
            .trimmed()
            .toUpper();
    if (answer.isEmpty())
        return false;
    if (answer.startsWith(u'?')) {
        // For "?cola" this is "COLA", and captions are upper-cased before the test, so case plays
        // no part. A lone "?" leaves it empty, which any caption contains, and lists all visible
        // items.
        const QString part = answer.mid(1);
        m_captions.clear();
        dbf::NtxTable &r = reader();
        dbf::DbfTable &t = r.table();
        // Goes by record number instead of the index, so the entries come in record order. Deleted
        // and "#" records are left out because the editing view does not show them.
        const std::uint32_t count = t.recordCount();
        for (std::uint32_t n = 1; n <= count; ++n) {
            t.goTo(n);
            if (t.deleted() || text(t.text("PSTATUS")).trimmed() == QLatin1String("#"))
                continue;
            const QString caption = text(t.text("CAPTION")).trimmed();
            if (caption.toUpper().contains(part))
                m_captions << text(t.text("PLU_NUM")).trimmed() + u'=' + caption;
        }
        if (m_captions.isEmpty()) {
            m_p.Ui.MessageOk(QStringLiteral("No matching items found."), QStringLiteral("Sorry!"));
            return false;
        }
        return true;
    }
    if (answer.size() > NumberWidth || !GoToNumber(answer)) {
        m_p.Ui.MessageOk(QString::fromLatin1(NotFoundText), QStringLiteral("Sorry"));
        return false;
    }
    return true;
}

bool TPLUEdit::PickCaption(int Index)
{
    if (Index < 0 || Index >= m_captions.size())
        return false;
    const QString number = m_captions[Index].section(u'=', 0, 0);
    // The item may have been deleted or renumbered since the list was made, so its number is
    // looked up again.
    if (!GoToNumber(number)) {
        m_p.Ui.MessageOk(QString::fromLatin1(NotFoundText), QStringLiteral("Sorry"));
        return false;
    }
    return true;
}

QStringList TPLUEdit::List(ListKind Kind)
{
    QStringList out;
    switch (Kind) {
    case ListKind::Dept:
        m_p.DM.AddDepartmentPairs(out);
        break;
    case ListKind::Group:
        m_p.DM.AddGroupPairs(out);
        break;
    case ListKind::Offer:
        m_p.DM.AddOfferNamePairs(out);
        out.prepend(QStringLiteral("=Not in Offer Group"));
        break;
    case ListKind::Tax:
        // Six rates, indexes 0 to 5, the same range that Set and SetDefaultTax accept.
        for (int i = 0; i < 6; ++i)
            out << QString::number(i) + u'=' + QString::fromStdString(m_p.Store.GetTaxRate(i).toPlain()) +
                       QStringLiteral(" %");
        break;
    case ListKind::Menu: {
        out << QStringLiteral("=No Menu");
        TDbfDataSet &menu = m_p.DM.tTLEXMenu;
        MenuWalk walk(menu);
        for (menu.First(); !menu.Eof(); menu.Next())
            if (menu.AsString(QStringLiteral("ITEM_NO")) == QLatin1String("000"))
                out << menu.AsString(QStringLiteral("MENU_NO")).trimmed() + u'=' +
                           menu.AsString(QStringLiteral("TITLE")).trimmed();
        break;
    }
    case ListKind::Priority:
    case ListKind::PriorityNamed:
        // Both priority kinds share this loop. If level 7 reads back as "7", Priority lists it as
        // "7=7" and PriorityNamed leaves it out.
        for (int i = 0; i < 100; ++i) {
            const QString name = m_p.Ini.GetPriorityName(i);
            if (Kind == ListKind::Priority || name != QString::number(i))
                out << QString::number(i) + u'=' + name;
        }
        break;
    }
    return out;
}

bool TPLUEdit::RenamePriority(int Level)
{
    if (Level < 0 || Level > 99)
        throw std::invalid_argument("a priority level is 0 to 99");
    const QString old = m_p.Ini.GetPriorityName(Level);
    const QString answer = m_p.Ui.KeyBoardText(old, 255, QStringLiteral("Enter New Priority Name"));
    // A blank answer keeps the old name; any other is stored untrimmed.
    if (answer.trimmed().isEmpty() || answer == old)
        return false;
    if (!StoredText::Allowed(answer)) {
        m_p.Ui.MessageOk(QString::fromUtf8(StoredText::RefusedText), QString::fromLatin1(StoredText::RefusedCaption));
        return false;
    }
    m_p.Ini.SetPriorityName(Level, answer);
    return true;
}

int TPLUEdit::DefaultTax() const
{
    return m_p.Ini.ReadInteger(QStringLiteral("Default"), QStringLiteral("TaxRate"), 1);
}

void TPLUEdit::SetDefaultTax(int Index)
{
    // Insert writes this index into TAX without going through Set, so the range has to be checked
    // here.
    if (Index < 0 || Index > 5)
        throw std::invalid_argument("the default tax rate is an index 0 to 5");
    m_p.Ini.WriteInteger(QStringLiteral("Default"), QStringLiteral("TaxRate"), Index);
}

} // namespace norvik
