/*
 * Edits offer rules and decides which items belong to an offer group by writing the group id into
 * the item's MIXMATCH. Show must come first: it opens the offer and group cursors, while the item
 * cursor opens on the first walk that needs it and stays open until Close. Choosing or creating a
 * group sets m_group, and the add and remove methods then work on that group and on the list in
 * m_rows. Each item write passes through setMixMatch, which records the item number in m_changed.
 * Close posts what is pending, has the sale engine reload and passes those numbers on to the
 * notices.
 */
#include "OfferEdit.h"

#include "till/backoffice/data/cursor/ItemNotices.h"
#include "till/backoffice/data/cursor/StoredText.h"
#include "till/backoffice/data/cursor/TableCursor.h"
#include "core/base/Exceptions.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/TillUi.h"

#include <QScopeGuard>
#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace norvik {

// Recs holds record numbers, so a visit may move m_items to another record without upsetting the
// loop. Visitors therefore read by record number and not from the current record.
template <class Visit> void TOfferEdit::walk(const std::vector<std::uint32_t> &Recs, Visit &&Visit_)
{
    const int count = int(Recs.size());
    // The total is at least 1, so an empty table still gives the progress display a usable range.
    if (OnShowProgress)
        OnShowProgress(0, 0, std::max(count, 1));
    // The guard runs on every way out, so the progress display is hidden even when a visit throws.
    const auto hide = qScopeGuard([this] {
        if (OnHideProgress)
            OnHideProgress();
    });
    for (int n = 0; n < count; ++n) {
        // Record 0 is left out because the opening call has already reported it. With 120 records
        // the steps come at 50 and 100.
        if (OnShowProgress && n > 0 && n % 50 == 0)
            OnShowProgress(-1, n, -1);
        Visit_(Recs[std::size_t(n)]);
    }
}

namespace {

constexpr int OfferNameWidth = 25;
// Padding item numbers to one width lets addItems compare them as plain text and lets SortItems
// put them in numeric order.
constexpr int OfferNumberWidth = 16;
// Must equal the length of GroupAlphabet, because NewOfferGroupId uses positions up to this value,
// less one, as indexes into it.
constexpr int OfferAlphabetSize = 36;

// The index is the stored TYPE value, so the order of these texts must not change.
const char *const OfferTypeNames[8] = {
    "Day of Week Discount",           "Buy One/Many Get One Free",      "Buy One/Many Get One Reduced",
    "Bait Advertising",               "Combo Deal - 2nd Item for $x.xx", "Combo Deal - Combo for $x.xx",
    "Combo Deal - 2nd Item for -x%", "Combo Deal - Combo for -x%"};

const char *const OfferDayFields[7] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};

// Typed is upper-cased already; the stored text is compared upper-cased in all three ways.
bool offerTextMatches(const QString &Stored, const QString &Typed, TOfferEdit::Match How)
{
    const QString upper = Stored.toUpper();
    switch (How) {
    case TOfferEdit::Match::StartsWith:
        // When Typed is longer than the stored text, left returns the whole stored text, which is
        // shorter and so does not match. The same holds for right below.
        return upper.left(Typed.size()) == Typed;
    case TOfferEdit::Match::EndsWith:
        return upper.right(Typed.size()) == Typed;
    case TOfferEdit::Match::Contains:
        return upper.contains(Typed);
    }
    return false;
}

} // namespace

// Opens no table. The offers cursor is held by reference and must outlive this object.
TOfferEdit::TOfferEdit(Parts P, TTableCursor &Offers)
    : m_p(std::move(P)), m_offers(Offers), m_itemSet(QStringLiteral("tOfferItems")), m_random(std::random_device{}())
{
}

// Drops a pending edit and closes only the two cursors this object owns; the offers cursor is left
// to the caller. Changed item numbers are not handed on here, so Close has to be called before
// destruction.
TOfferEdit::~TOfferEdit()
{
    for (TTableCursor *c : {m_items.get(), m_groups.get()}) {
        if (c && c->Active()) {
            try {
                c->Cancel();
                // An exception leaving a destructor would end the program, so errors from Cancel
                // and Close are swallowed and the loop goes on to the next cursor.
                c->Close();
            } catch (...) {
            }
        }
    }
}

QString TOfferEdit::TypeName(int Type)
{
    if (Type < 0 || Type > 7)
        throw std::invalid_argument("an offer type is 0 to 7");
    return QString::fromLatin1(OfferTypeNames[Type]);
}

// Types 4 to 7 are the combos, which use MIX1 and MIX2. Other values give 1 without throwing, so a
// blank TYPE, which toInt reads as 0, can be passed straight in.
int TOfferEdit::GroupCount(int Type)
{
    return Type >= 4 && Type <= 7 ? 2 : 1;
}

void TOfferEdit::Show()
{
    // A second Show first finishes the earlier session, so its pending post and changed numbers
    // are dealt with before the lists are cleared.
    if (Active())
        Close();
    m_changed.clear();
    m_rows.clear();
    m_group.clear();
    const QString storeNumber = m_p.Store.GetStoreNumber();
    m_offers.Open(m_p.DM.tOffers);
    m_offers.SetFilter(TTableCursor::FieldEquals(QStringLiteral("STORE"), storeNumber));
    if (!m_groups)
        m_groups = std::make_unique<TTableCursor>(m_p.DM, m_p.Ui);
    try {
        m_groups->Open(m_p.DM.tOfferNames);
        m_groups->SetFilter(TTableCursor::FieldEquals(QStringLiteral("STORE"), storeNumber));
    } catch (...) {
        // Active looks at the offers cursor alone. Closing it here keeps a failed group table from
        // leaving the object apparently open.
        m_offers.Close();
        throw;
    }
}

bool TOfferEdit::Active() const
{
    return m_offers.Active();
}

// The order matters: the offer is posted before its cursor closes, and the sale engine reloads
// only after that, so it reads the posted rules.
void TOfferEdit::Close()
{
    if (m_offers.Active())
        Post();
    closeItems();
    if (m_offers.Active())
        m_offers.Close();
    if (m_p.ReloadOffers)
        m_p.ReloadOffers();
    if (m_groups && m_groups->Active())
        m_groups->Close();
    // With no item changed in this session, the notices are not flushed either.
    if (m_changed.isEmpty())
        return;
    // The numbers are kept by the notices before the flush is tried, so a failed send does not
    // lose them and m_changed can be cleared.
    m_p.Notices.Keep(m_changed);
    m_changed.clear();
    if (!m_p.Notices.Flush())
        m_p.Ui.MessageOk(QString::fromLatin1(ItemNotices::PendingText).arg(m_p.Notices.Pending().size()),
                         QString::fromLatin1(ItemNotices::PendingCaption));
}

bool TOfferEdit::Locate(const QString &Name)
{
    return m_offers.Locate(TTableCursor::FieldEquals(QStringLiteral("OFFERNAME"), Name));
}

QString TOfferEdit::Field(const QString &Name) const
{
    return m_offers.Field(Name);
}

void TOfferEdit::SetField(const QString &Name, const QString &Value)
{
    if (!StoredText::Allowed(Value)) {
        m_p.Ui.MessageOk(QString::fromUtf8(StoredText::RefusedText), QString::fromLatin1(StoredText::RefusedCaption));
        // The box has already told the person why, so SilentAbort only stops the caller before the
        // field is written.
        throw SilentAbort();
    }
    m_offers.SetField(Name, Value);
}

bool TOfferEdit::IsFSOffer() const
{
    if (!m_offers.Active() || m_offers.RecNo() == 0)
        return false;
    const QString fs = m_p.Store.GetFSOfferID().trimmed();
    // An empty configured id matches no offer; without that test, offers with a blank OFFERID
    // would count as the frequent-shopper one.
    return !fs.isEmpty() && m_offers.Field(QStringLiteral("OFFERID")).trimmed() == fs;
}

// No current record or no change counts as success, so the other methods can call this without
// checking first.
bool TOfferEdit::Post()
{
    if (m_offers.RecNo() == 0 || !m_offers.Modified())
        return true;
    // Only an edited offer has an earlier AFTER to compare with; a newly inserted one is left out.
    const bool fs = IsFSOffer() && m_offers.CurrentState() == TTableCursor::State::Edit;
    // The old AFTER must be read before the post, because afterwards the record holds the new
    // value.
    const int before = fs ? m_offers.FieldOf(m_offers.RecNo(), QStringLiteral("AFTER")).trimmed().toInt() : 0;
    const int after = m_offers.Field(QStringLiteral("AFTER")).trimmed().toInt();
    if (!m_offers.Post())
        return false;
    if (fs && before > 0 && after != before) {
        // The ratio of new to old AFTER: going from 10 to 12 gives 1.2 and the question appears,
        // while 200 to 201 gives 1.005, within the 0.01 tolerance, and nothing is asked. The test
        // on before also prevents a division by zero.
        const double factor = double(after) / double(before);
        if (std::fabs(factor - 1.0) > 0.01 &&
            m_p.Ui.MessageYesNo(QStringLiteral("Offer rule has changed , do you want to adjust Frequent Shopper History ?"),
                                QStringLiteral("Confirmation")) &&
            m_p.AdjustOfferCounts)
            m_p.AdjustOfferCounts(factor);
    }
    return true;
}

bool TOfferEdit::SetType(int Type)
{
    TypeName(Type); // range check
    if (m_offers.RecNo() == 0)
        return false;
    // TYPE is written only when it differs, so choosing the same combo type again does not start
    // an edit.
    if (m_offers.Field(QStringLiteral("TYPE")).trimmed().toInt() != Type)
        m_offers.SetField(QStringLiteral("TYPE"), QString::number(Type));
    QStringList zero;
    bool clearCheapest = false;
    switch (Type) {
    case 0:
        zero = {QStringLiteral("AFTER"), QStringLiteral("DOLLARS"), QStringLiteral("UNTIL"), QStringLiteral("MAXQTY")};
        clearCheapest = true;
        break;
    case 1:
        zero = {QStringLiteral("DOLLARS"), QStringLiteral("UNTIL")};
        break;
    case 2:
        zero = {QStringLiteral("DISC"), QStringLiteral("UNTIL")};
        break;
    case 3:
        zero = {QStringLiteral("AFTER"), QStringLiteral("DISC"), QStringLiteral("MAXQTY")};
        clearCheapest = true;
        break;
    default:
        return true; // combos keep their values; a changed TYPE waits for the next post
    }
    // These fields are written straight to the cursor, since the fixed values need no StoredText
    // check.
    for (const QString &f : zero)
        m_offers.SetField(f, QStringLiteral("0"));
    if (clearCheapest)
        m_offers.SetField(QStringLiteral("CHEAPEST"), QStringLiteral("F"));
    return Post();
}

bool TOfferEdit::AddOffer()
{
    const QString name =
        StoredText::PromptText(m_p.Ui, QStringLiteral("Offer Name"), OfferNameWidth,
                               QStringLiteral("What is the name of the offer?"));
    // The untouched prompt text is refused like an empty name, so accepting the prompt as it
    // stands adds no offer.
    if (!StoredText::Allowed(name) || name.trimmed().isEmpty() || name == QLatin1String("Offer Name"))
        return false;
    // A pending change to the current offer is settled first. If it cannot be posted, no new
    // record is started.
    if (!Post())
        return false;
    try {
        m_offers.Insert();
        m_offers.SetField(QStringLiteral("OFFERNAME"), name);
        for (const char *day : OfferDayFields)
            m_offers.SetField(QString::fromLatin1(day), QStringLiteral("T"));
        for (const char *f : {"AFTER", "DOLLARS", "UNTIL", "MAXQTY", "DISC", "TYPE"})
            m_offers.SetField(QString::fromLatin1(f), QStringLiteral("0"));
        m_offers.SetField(QStringLiteral("CHEAPEST"), QStringLiteral("T"));
        m_offers.SetField(QStringLiteral("STORE"), m_p.Store.GetStoreNumber());
        return m_offers.Post();
    } catch (...) {
        // Takes back the half-filled new record before the error goes on to the caller.
        m_offers.Cancel();
        throw;
    }
}

// The days are set in the edit only and wait for the next Post.
void TOfferEdit::AllDays()
{
    if (m_offers.RecNo() == 0)
        return;
    for (const char *day : OfferDayFields)
        m_offers.SetField(QString::fromLatin1(day), QStringLiteral("T"));
}

bool TOfferEdit::DeleteOffer()
{
    if (m_offers.RecNo() == 0)
        return false;
    if (!m_p.Ui.MessageYesNo(QStringLiteral("Are you sure you want to delete this offer?"),
                             QStringLiteral("Delete Offer?")))
        return false;
    // The type and group ids must be read before the delete, while this offer is still current.
    // MIX2 counts only for a combo, because a one-group type may still carry a value there.
    const bool two = GroupCount(m_offers.Field(QStringLiteral("TYPE")).trimmed().toInt()) == 2;
    const QString mix1 = m_offers.Field(QStringLiteral("MIX1")).trimmed();
    const QString mix2 = two ? m_offers.Field(QStringLiteral("MIX2")).trimmed() : QString();
    // Pending changes to the offer are dropped, as the record is about to go.
    m_offers.Cancel();
    if (!m_offers.Delete())
        return false;
    QStringList used;
    // Gathers the groups that the remaining offers still name. A MIX2 left over in a one-group
    // offer does not keep a group in use.
    for (std::uint32_t rec : m_offers.RecNos()) {
        used << m_offers.FieldOf(rec, QStringLiteral("MIX1")).trimmed();
        if (GroupCount(m_offers.FieldOf(rec, QStringLiteral("TYPE")).trimmed().toInt()) == 2)
            used << m_offers.FieldOf(rec, QStringLiteral("MIX2")).trimmed();
    }
    for (const QString &id : {mix1, mix2})
        if (!id.isEmpty() && !used.contains(id))
            groupNoLongerUsed(id);
    return true;
}

bool TOfferEdit::groupNoLongerUsed(const QString &Id)
{
    if (!m_p.Ui.MessageYesNo(QStringLiteral("The items in PLU Group \"%1\" are no longer used. Do you want to "
                                            "delete this PLU group?")
                                 .arg(groupName(Id)),
                             QStringLiteral("Delete PLU Offer Group?")))
        return false;
    // The members are emptied before the group row is deleted, so the row is still there while
    // items refer to it.
    openItems();
    walk(m_items->RecNos(), [&](std::uint32_t rec) {
        if (m_items->FieldOf(rec, QStringLiteral("MIXMATCH")).trimmed() == Id)
            setMixMatch(rec, QString());
    });
    // The group shown on the items page is about to go, so the selection and list are cleared with
    // it.
    if (m_group == Id) {
        m_group.clear();
        m_rows.clear();
    }
    return deleteGroupRow(Id);
}

QStringList TOfferEdit::Groups() const
{
    QStringList out;
    if (!m_groups || !m_groups->Active())
        return out;
    for (std::uint32_t rec : m_groups->RecNos())
        out << m_groups->FieldOf(rec, QStringLiteral("MIXID")).trimmed() + u'=' +
                   m_groups->FieldOf(rec, QStringLiteral("OFFERNAME")).trimmed();
    return out;
}

// Moves the groups cursor to the row it finds; deleteGroupRow and RenameGroup then act on that
// current row.
bool TOfferEdit::locateGroup(const QString &Id)
{
    return m_groups && m_groups->Active() && m_groups->Locate(TTableCursor::FieldEquals(QStringLiteral("MIXID"), Id));
}

QString TOfferEdit::groupName(const QString &Id) const
{
    for (const QString &pair : Groups())
        if (pair.section(u'=', 0, 0) == Id)
            return pair.section(u'=', 1);
    // An id without a group row is shown as itself, so the question still names something.
    return Id;
}

bool TOfferEdit::deleteGroupRow(const QString &Id)
{
    if (!locateGroup(Id))
        return false;
    return m_groups->Delete();
}

bool TOfferEdit::ChooseGroup(const QString &Id)
{
    const QString id = Id.trimmed();
    if (id.isEmpty() || !locateGroup(id))
        return false;
    Post();
    if (m_p.ReloadOffers)
        m_p.ReloadOffers();
    // Choosing the current group again keeps its list, with the selection and sort order. The
    // pending offer has still been posted and the sale engine reloaded.
    if (id == m_group)
        return true;
    // Must be set before addItems, which compares each item with m_group. The matching items
    // already carry this id, so this walk fills the list without writing to the item table.
    m_group = id;
    addItems([id](const auto &Row) { return Row(QStringLiteral("MIXMATCH")).trimmed() == id; }, true);
    return true;
}

// Treats P and Q as a two-digit counter that is advanced before each try. P picks the first
// character, with 0 meaning none, and Q the second. From P 2 and Q 5, Q becomes 6 and the id is
// "BF"; if that is taken, "BG" follows.
QString TOfferEdit::NewOfferGroupId(int P, int Q, const QStringList &Taken)
{
    if (P < 0 || P >= OfferAlphabetSize || Q < 0 || Q >= OfferAlphabetSize)
        throw std::invalid_argument("a group id position is 0 to 35");
    QStringList taken;
    for (const QString &t : Taken)
        taken << t.trimmed();
    const QString alphabet = QString::fromLatin1(GroupAlphabet);
    // Every id of one or two characters is tried once at most.
    for (int tries = 0; tries < OfferAlphabetSize * (OfferAlphabetSize + 1); ++tries) {
        // Starting from 0 and 0 gives "A". The general step would carry into P at once and begin
        // with "AA".
        if (P + Q == 0) {
            Q = 1;
        } else {
            // Q runs from 1 to 36 and its return to 1 carries into P: "_" (P 0, Q 36) is followed
            // by "AA". After "9_" (P 35, Q 36) P returns to 0 and the count goes on at "A".
            Q = (Q % OfferAlphabetSize) + 1;
            if (Q == 1)
                P = (P + 1) % OfferAlphabetSize;
        }
        const QString id = (P > 0 ? QString(alphabet[P - 1]) : QString()) + alphabet[Q - 1];
        if (!taken.contains(id))
            return id;
    }
    throw std::runtime_error("every offer group id is taken");
}

// The distribution includes both ends, giving 0 to 35, the range NewOfferGroupId accepts. A
// supplied RandomPosition must keep to it, or that method throws.
int TOfferEdit::randomPosition()
{
    if (m_p.RandomPosition)
        return m_p.RandomPosition();
    return std::uniform_int_distribution<int>(0, OfferAlphabetSize - 1)(m_random);
}

bool TOfferEdit::NewGroup()
{
    if (!m_offers.Active())
        return false;
    const QString name = StoredText::PromptText(m_p.Ui, m_offers.Field(QStringLiteral("OFFERNAME")).trimmed(),
                                                OfferNameWidth, QStringLiteral("Enter a name for this PLU offer group"));
    if (!StoredText::Allowed(name) || name.trimmed().isEmpty())
        return false;
    QStringList taken;
    for (std::uint32_t rec : m_groups->RecNos())
        taken << m_groups->FieldOf(rec, QStringLiteral("MIXID"));
    // Drawn in a statement of its own because C++ leaves the evaluation order of arguments open;
    // this way the first draw is always P.
    const int p = randomPosition();
    const QString id = NewOfferGroupId(p, randomPosition(), taken);
    try {
        m_groups->Insert();
        m_groups->SetField(QStringLiteral("STORE"), m_p.Store.GetStoreNumber());
        m_groups->SetField(QStringLiteral("MIXID"), id);
        m_groups->SetField(QStringLiteral("OFFERNAME"), name.trimmed());
        if (!m_groups->Post()) {
            m_groups->Cancel();
            return false;
        }
    } catch (...) {
        m_groups->Cancel();
        throw;
    }
    // Becomes current only after the post succeeded, so a failed insert leaves the previous group
    // and its list in place.
    m_group = id;
    m_rows.clear();
    return true;
}

bool TOfferEdit::RenameGroup()
{
    if (m_group.isEmpty() || !locateGroup(m_group))
        return false;
    const QString old = m_groups->Field(QStringLiteral("OFFERNAME")).trimmed();
    const QString name = StoredText::PromptText(m_p.Ui, old, OfferNameWidth,
                                                QStringLiteral("Enter new name for PLU offer group")).trimmed();
    // An unchanged name counts as nothing to do, so the group row is not written.
    if (!StoredText::Allowed(name) || name.isEmpty() || name == old)
        return false;
    m_groups->SetField(QStringLiteral("OFFERNAME"), name);
    return m_groups->Post();
}

void TOfferEdit::openItems()
{
    if (m_items && m_items->Active())
        return;
    // Copies the file and index settings of the shared item dataset into m_itemSet, so this
    // object's cursor works on the same file through a dataset of its own.
    const TDbfDataSet &plu = m_p.DM.tPLU_;
    m_itemSet.DatabaseName = plu.DatabaseName;
    m_itemSet.TableName = plu.TableName;
    m_itemSet.IndexFiles = plu.IndexFiles;
    m_itemSet.OptionalIndexFiles = plu.OptionalIndexFiles;
    if (!m_items)
        m_items = std::make_unique<TTableCursor>(m_p.DM, m_p.Ui);
    m_items->Open(m_itemSet, QStringLiteral("PLNML") + m_p.Store.GetStoreNumber());
}

void TOfferEdit::closeItems()
{
    if (m_items && m_items->Active())
        m_items->Close();
}

// Keeps each trimmed number once, so an item that leaves one group and joins another is reported a
// single time.
void TOfferEdit::noteChanged(const QString &Number)
{
    const QString n = Number.trimmed();
    if (!n.isEmpty() && !m_changed.contains(n))
        m_changed << n;
}

// Writes the group id, or an empty one to take the item out of its group. It moves m_items to
// RecNo and leaves it there.
bool TOfferEdit::setMixMatch(std::uint32_t RecNo, const QString &Id)
{
    if (!m_items->GoTo(RecNo))
        return false;
    m_items->SetField(QStringLiteral("MIXMATCH"), Id);
    if (!m_items->Post()) {
        // Drops the edit that could not be posted, so it does not stay pending when the walk moves
        // on to the next record.
        m_items->Cancel();
        return false;
    }
    // Noted only after a successful post, so the notices name only items that were really written.
    noteChanged(m_items->Field(QStringLiteral("PLU_NUM")));
    return true;
}

// One walk serves both listing and joining. An item that passes Test is written only if its
// MIXMATCH differs from m_group, and is listed if its number is not there yet. The result counts
// new rows and not writes.
int TOfferEdit::addItems(const RowTest &Test, bool Clear)
{
    if (m_group.isEmpty())
        return 0;
    if (Clear)
        m_rows.clear();
    openItems();
    int added = 0;
    walk(m_items->RecNos(), [&](std::uint32_t rec) {
        const auto row = [this, rec](const QString &f) { return m_items->FieldOf(rec, f); };
        if (!Test(row))
            return;
        const QString status = row(QStringLiteral("PSTATUS")).trimmed();
        // Items with either status are neither listed nor written, even when they already carry
        // this group's id.
        if (status == QLatin1String("#") || status == QLatin1String("N"))
            return;
        const QString mix = row(QStringLiteral("MIXMATCH")).trimmed();
        // An item of another group is passed over while m_skip is on. With it off, the write below
        // replaces the old id, which moves the item here, since MIXMATCH holds just one group.
        if (!mix.isEmpty() && mix != m_group && m_skip)
            return;
        // An item that could not be written is left out of the list, so the list does not show a
        // member that failed to join.
        if (mix != m_group && !setMixMatch(rec, m_group))
            return;
        // "123" becomes 13 blanks followed by "123", the form in which the listed rows are
        // compared.
        const QString number = row(QStringLiteral("PLU_NUM")).trimmed().rightJustified(OfferNumberWidth, u' ');
        bool listed = false;
        for (const ItemRow &r : m_rows)
            listed = listed || r.Number == number;
        if (listed)
            return;
        m_rows.push_back({number, row(QStringLiteral("CAPTION")).trimmed(), false});
        ++added;
    });
    return added;
}

int TOfferEdit::AddByDepartment(const QString &Number)
{
    const QString n = Number.trimmed();
    // Both sides are trimmed and compared as text, so "7" does not match "07".
    return addItems([n](const auto &Row) { return Row(QStringLiteral("DEPT")).trimmed() == n; }, false);
}

int TOfferEdit::AddByGroup(const QString &Number)
{
    const QString n = Number.trimmed();
    return addItems([n](const auto &Row) { return Row(QStringLiteral("GROUP")).trimmed() == n; }, false);
}

int TOfferEdit::AddByDescription(Match How, const QString &Text)
{
    const QString typed = Text.toUpper();
    // An empty text would match every caption and pull the whole item table into the group.
    if (typed.isEmpty())
        return 0;
    return addItems([typed, How](const auto &Row) { return offerTextMatches(Row(QStringLiteral("CAPTION")), typed, How); },
                    false);
}

int TOfferEdit::AddByNumber(Match How, const QString &Text)
{
    const QString typed = Text.toUpper();
    // As with captions, an empty text would match every item number.
    if (typed.isEmpty())
        return 0;
    return addItems([typed, How](const auto &Row) { return offerTextMatches(Row(QStringLiteral("PLU_NUM")), typed, How); },
                    false);
}

void TOfferEdit::SelectAll()
{
    for (ItemRow &r : m_rows)
        r.Selected = true;
}

void TOfferEdit::SortItems(bool ByNumber)
{
    std::stable_sort(m_rows.begin(), m_rows.end(), [ByNumber](const ItemRow &a, const ItemRow &b) {
        // Blanks sort before digits, so the padded numbers come out in numeric order: 9 stands
        // before 10, although "10" is the smaller text without padding.
        return ByNumber ? a.Number.toLatin1() < b.Number.toLatin1() : a.Caption.toLatin1() < b.Caption.toLatin1();
    });
}

void TOfferEdit::Select(int Row, bool On)
{
    if (Row < 0 || Row >= static_cast<int>(m_rows.size()))
        throw std::out_of_range("no such item row");
    m_rows[static_cast<size_t>(Row)].Selected = On;
}

bool TOfferEdit::RemoveSelected()
{
    int selected = 0;
    for (const ItemRow &r : m_rows)
        selected += r.Selected ? 1 : 0;
    if (selected == 0)
        return false;
    // A single selected row is removed without a question.
    if (selected > 1 &&
        !m_p.Ui.MessageYesNo(
            QStringLiteral("Are you sure you want to delete all the selected items from this PLU offer group?"),
            QStringLiteral("Are you sure?")))
        return false;
    openItems();
    QStringList numbers;
    // A row carries no record number, so the selected items are found again in the table by their
    // trimmed, upper-cased number.
    for (const ItemRow &r : m_rows)
        if (r.Selected)
            numbers << r.Number.trimmed().toUpper();
    walk(m_items->RecNos(), [&](std::uint32_t rec) {
        if (numbers.contains(m_items->FieldOf(rec, QStringLiteral("PLU_NUM")).trimmed().toUpper()))
            setMixMatch(rec, QString());
    });
    std::vector<ItemRow> kept;
    for (const ItemRow &r : m_rows)
        if (!r.Selected)
            kept.push_back(r);
    m_rows = std::move(kept);
    // Declining leaves the empty group current, so items can be added to it again.
    if (m_rows.empty() &&
        m_p.Ui.MessageYesNo(QStringLiteral("The PLU group is now empty! Do you want to delete the PLU group as well?"),
                            QStringLiteral("Delete PLU Group?"))) {
        deleteGroupRow(m_group);
        m_group.clear();
        // Read after the delete, so the removed group is no longer among them. The first one left
        // becomes current; with none left, m_group stays empty and addItems returns 0.
        const QStringList left = Groups();
        if (!left.isEmpty())
            ChooseGroup(left.first().section(u'=', 0, 0));
    }
    return true;
}

} // namespace norvik
