// The TABLE family: table status rows, holds and the table-status operations of parked sales.
#include "server/stores/OneStore.h"

#include "core/base/Exceptions.h"
#include "server/protocol/Dispatcher.h"
#include "server/protocol/HelpText.h"
#include "server/stores/StoreCommand.h"
#include "server/stores/StoreFields.h"

#include <algorithm>
#include <climits>

namespace norvik {

namespace {

using dbf::DbfTable;
using namespace storefields;

QByteArray peerOf(TSvrRxTx *request)
{
    // Some callers may pass no request. They get an empty address, which matches no terminal's
    // hold, so a hold by a known terminal counts as someone else's.
    return request ? QByteArray::fromStdString(request->PeerAddress()) : QByteArray();
}

// Positions on the first row whose trimmed NAME equals name.
bool findRow(DbfTable &t, const QByteArray &name)
{
    // Reads the file from the top, so with duplicate names the first row is used. On success t
    // stays on the row found, and callers read or edit it there; on failure t is at the end and
    // has no row to use.
    for (t.goTop(); !t.eof(); t.skip())
        if (trimmed(t, "NAME") == name)
            return true;
    return false;
}

// A number field as the terminals read it: the stored digits, a blank one as zero with the field's
// decimals.
QByteArray numberText(const DbfTable &t, const char *field)
{
    const QByteArray s = trimmed(t, field);
    if (!s.isEmpty())
        return s;
    // A blank field with two decimals gives "0.00" and one with none gives "0", so terminals are
    // never sent an empty number.
    const int decimals = t.field(field).decimals;
    return decimals > 0 ? "0." + QByteArray(decimals, '0') : QByteArray("0");
}

QByteArray letterOf(const DbfTable &t, const char *field)
{
    return QByteArray::fromStdString(t.text(field));
}

} // namespace

bool TAStore::heldByOther(TSvrRxTx *request, const QByteArray &name) const
{
    // The caller must hold TableLock, as the hold list may change between the two lookups. A
    // terminal's own hold doesn't count, so the terminal that placed it can go on working with the
    // table.
    return HoldIndex(name) >= 0 && HeldBy(name) != peerOf(request);
}

QByteArray TAStore::shownStatus(const QByteArray &name, const QByteArray &stat) const
{
    // A held table is shown as busy, "B", even to the terminal holding it. The STAT field in the
    // file isn't changed, so the real status shows again once the hold ends. TableLock must be
    // held here too.
    return HoldIndex(name) >= 0 ? QByteArray("B") : stat;
}

void TAStore::Net_Table(TSvrRxTx &c)
{
    if (!NeedFields(&c, 3, Stat))
        return;
    // Two pairs of words share a handler. TABLE_SetOne reads field 3 again to tell NEW from SET.
    const QByteArray sub = c.Field(3);
    if (sub == "HELP")
        AddHelpText(&c, HelpFamily::Table, m_store);
    else if (sub == "GROUP")
        TABLE_GetGroup(c);
    else if (sub == "ALL")
        TABLE_GetAll(c);
    else if (sub == "GET")
        TABLE_GetOne(c);
    else if (sub == "SET" || sub == "NEW")
        TABLE_SetOne(c);
    else if (sub == "DELETE")
        TABLE_Delete(c);
    else if (sub == "UNLOCK")
        TABLE_Unlock(c);
    else if (sub == "HOLD")
        TABLE_Hold(c);
    else if (sub == "UNHOLD")
        TABLE_UnHold(c);
    else if (sub == "HOLDLIST")
        TABLE_HoldList(c);
    else if (sub == "INIT")
        TABLE_Init(c);
    else if (sub == "VALUE")
        TABLE_Value(c);
    else if (sub == "CLEAR")
        TABLE_Clear(c);
    else if (sub == "SUSPEND")
        TABLE_Suspend(c);
    else if (sub == "RESUME" || sub == "PREVIEW")
        TABLE_Resume(c);
    else if (sub == "COVERS")
        TABLE_Covers(c);
    else if (sub == "TRANSFER")
        TABLE_Transfer(c);
    else if (sub == "NAMES")
        TABLE_Names(c);
    else if (sub == "BISTRO")
        TABLE_Bistro(c);
    else
        UnknownCommand(&c, sub);
}

void TAStore::TABLE_GetGroup(TSvrRxTx &c)
{
    const QByteArray prefix = Stat + "TABLE_GetGroup - ";
    if (!NeedFields(&c, 4, prefix))
        return;
    qint64 group = 0;
    try {
        // Converted before the lock and the cache are touched. Text that isn't a number leaves as
        // EKAVServer from outside RunStoreCommand.
        group = StrToInt(c.Field(4));
    } catch (const ConversionError &e) {
        throw EKAVServer(e.what(), true);
    }
    // The cache key is an int while a group may be any 64-bit number, so it is clamped rather than
    // cut: a plain cast could turn a huge group into the key of a real one. The rows are still
    // compared with the full number.
    const int key = int(std::clamp<qint64>(group, INT_MIN, INT_MAX));
    RunStoreCommand(c, prefix, [&] {
        std::lock_guard lock(TableLock);
        // Cached lines already contain the shown status and the holder, not just file contents.
        // That is why TABLE_Hold, TABLE_UnHold and TABLE_Unlock clear the cache when they change
        // holds.
        if (TableCache.IsValid(key)) {
            c.ReplyLines += TableCache.Lines;
            ReplyOK(&c);
            return;
        }
        // HOLDER, after the fields the terminals have always read: the address of the terminal
        // that holds the table for a transfer, as the hold list keeps it, or of the one that has it
        // open (busy); empty when no one is known.
        QList<QByteArray> lines{"F" + Bar + "ID" + Bar + "NAME" + Bar + "STAT-STATX" + Bar + "VALUE" + Bar
                                    + "DISPTEXT" + Bar + "HOLDER",
                                "DATA"};
        DbfTable t;
        openStatus(t);
        for (t.goTop(); !t.eof(); t.skip()) {
            // The group is the ID without its last two digits: IDs 300 to 399 form group 3, and
            // IDs below 100 form group 0.
            if (t.number("ID").scaled(0) / 100 != group)
                continue;
            const QByteArray name = trimmed(t, "NAME");
            const QByteArray statx = letterOf(t, "STATX");
            QByteArray display = text(t, "DISPTEXT");
            // A table with STATX "R" and no display text, or only ".", shows its RESVD text in
            // that column instead.
            if ((display.isEmpty() || display == ".") && statx == "R")
                display = text(t, "RESVD");
            const QByteArray stat = letterOf(t, "STAT");
            QByteArray holder = HeldBy(name);
            // A hold comes before an opener. OpenedBy is used only while the stored STAT is "B",
            // so an entry left from an earlier opening isn't shown for a table that is free by
            // now.
            if (const auto opened = OpenedBy.find(name); holder.isEmpty() && stat == "B" && opened != OpenedBy.end())
                holder = opened->second;
            // The heading names STAT-STATX as one column, but a row sends the two as separate
            // fields, so a row has one field more than the heading. Code that reads the reply must
            // count fields by the row.
            lines << numberText(t, "ID") + Bar + name + Bar + shownStatus(name, stat) + Bar + statx + Bar
                         + numberText(t, "VALUE") + Bar + display + Bar + holder;
        }
        t.close();
        lines << Bar + "DATA";
        TableCache.Store(lines, key);
        c.ReplyLines += lines;
        ReplyOK(&c);
    });
}

void TAStore::TABLE_GetAll(TSvrRxTx &c)
{
    RunStoreCommand(c, Stat + "TABLE_GetAll - ", [&] {
        // Held for the whole listing, so the statuses and holds of all rows belong to the same
        // moment. This list isn't cached; each request reads the file.
        std::lock_guard lock(TableLock);
        AddReply(&c, "F" + Bar + "ID" + Bar + "NAME" + Bar + "STAT-STATX" + Bar + "RESVD" + Bar + "VALUE");
        AddReply(&c, "DATA");
        DbfTable t;
        openStatus(t);
        for (t.goTop(); !t.eof(); t.skip()) {
            const QByteArray name = trimmed(t, "NAME");
            AddReply(&c, numberText(t, "ID") + Bar + name + Bar + shownStatus(name, letterOf(t, "STAT"))
                             + Bar + letterOf(t, "STATX") + Bar
                             + trimBytes(text(t, "RESVD") + Bar + numberText(t, "VALUE")));
        }
        t.close();
        AddReply(&c, Bar + "DATA");
        ReplyOK(&c);
    });
}

void TAStore::TABLE_GetOne(TSvrRxTx &c)
{
    const QByteArray prefix = Stat + "TABLE_GetOne - ";
    if (!NeedFields(&c, 4, prefix))
        return;
    const QByteArray name = c.RawField(4);
    RunStoreCommand(c, prefix, [&] {
        std::lock_guard lock(TableLock);
        DbfTable t;
        openStatus(t);
        // findRow leaves t on the table's row, and the reply below is read from there.
        if (!findRow(t, name)) {
            AddReply(&c, prefix + quoted(name) + " not found.");
            return;
        }
        AddReply(&c, "STORE" + Bar + m_store + Bar + "TABLE" + Bar + name + Bar + numberText(t, "ID") + Bar
                         + shownStatus(name, letterOf(t, "STAT")) + Bar + letterOf(t, "STATX") + Bar
                         + trimmed(t, "RESVD") + Bar + numberText(t, "VALUE") + Bar + text(t, "DISPTEXT"));
        t.close();
        ReplyOK(&c);
    });
}

void TAStore::TABLE_SetOne(TSvrRxTx &c)
{
    const QByteArray prefix = Stat + "TABLE_SetOne - ";
    if (!NeedFields(&c, 9, prefix))
        return;
    const bool isNew = c.Field(3) == "NEW";
    const QByteArray name = trimBytes(c.RawField(4));
    const QByteArray id = trimBytes(c.RawField(5));
    const QByteArray stat = c.RawField(6);
    const QByteArray statx = c.RawField(7);
    const QByteArray resvd = c.RawField(8);
    const QByteArray value = trimBytes(c.RawField(9));
    // Field 10 is optional. Without it the display text is empty, which leaves DISPTEXT as it is.
    const QByteArray display = c.FieldCount() >= 10 ? c.RawField(10) : QByteArray();
    RunStoreCommand(c, prefix, [&] {
        // Numbers are checked before anything is written.
        const qint64 idNumber = id.isEmpty() ? 0 : StrToInt(id);
        const Currency amount = value.isEmpty() ? Currency() : Currency::parse(value.toStdString());

        std::lock_guard lock(TableLock);
        // Refused only when another terminal has the hold; the holder may still change its own
        // table.
        if (heldByOther(&c, name)) {
            AddReply(&c, prefix + quoted(name) + " is being held.");
            return;
        }
        DbfTable t;
        openStatus(t);
        // A name cut to the field would match no row and make a second one.
        if (isNew && name.isEmpty()) {
            AddReply(&c, Stat + "TABLE_New - Table name needed");
            return;
        }
        if (isNew && name.size() > qsizetype(t.field("NAME").length)) {
            AddReply(&c, Stat + "TABLE_New - Table name too long : " + name);
            return;
        }
        // SET needs an existing row and NEW needs a missing one. Both tests run before edit or
        // append, so a refused request writes nothing.
        const bool found = findRow(t, name);
        if (!isNew && !found) {
            AddReply(&c, prefix + quoted(name) + " not found.");
            return;
        }
        if (isNew && found) {
            AddReply(&c, prefix + quoted(name) + " is already present.");
            return;
        }
        if (found) {
            // An existing row is shared with other users of the file and is locked before the
            // edit. A new row is appended instead.
            LockRecord(t);
            t.edit();
        } else {
            t.append();
        }
        // From here an empty field means "leave as it is", so a SET with only a value keeps ID,
        // STAT, STATX and RESVD. On a new row the omitted fields keep whatever append gave them.
        if (!id.isEmpty())
            t.setNumber("ID", idNumber);
        setText(t, "NAME", name);
        if (!stat.isEmpty()) {
            setText(t, "STAT", stat);
            // A status set by hand ends what is known about who opened the table; otherwise a
            // later "B" would show the old terminal as HOLDER.
            OpenedBy.erase(name);
        }
        if (!statx.isEmpty())
            setText(t, "STATX", statx);
        if (!resvd.isEmpty())
            setText(t, "RESVD", resvd);
        if (!value.isEmpty())
            setCurrency(t, "VALUE", amount);
        // Empty already means "unchanged", so a single "." is the way to blank the display text.
        if (display == ".")
            setText(t, "DISPTEXT", {});
        else if (!display.isEmpty())
            setText(t, "DISPTEXT", display);
        t.post();
        t.close();
        ReplyOK(&c);
    });
}

void TAStore::TABLE_Delete(TSvrRxTx &c)
{
    const QByteArray prefix = Stat + "TABLE_Delete - ";
    if (!NeedFields(&c, 4, prefix))
        return;
    const QByteArray name = trimBytes(c.RawField(4));
    RunStoreCommand(c, prefix, [&] {
        std::lock_guard lock(TableLock);
        DbfTable t;
        // Only this method passes true to openStatus, and only this one packs the file.
        openStatus(t, true);
        if (!findRow(t, name)) {
            AddReply(&c, prefix + quoted(name) + " not found.");
            return;
        }
        // A table can be deleted only when it is wholly idle: STAT and STATX blank and VALUE zero.
        // A table with status "U" or a value of 12.50 is refused.
        if (!trimmed(t, "STAT").isEmpty() || !trimmed(t, "STATX").isEmpty()
            || !currency(t, "VALUE").isZero()) {
            AddReply(&c, prefix + quoted(name) + " could not be deleted.");
            return;
        }
        // deleteRecord only marks the row; pack then rewrites the file without it.
        t.deleteRecord();
        t.pack();
        t.close();
        ReplyOK(&c);
    });
}

void TAStore::TABLE_Unlock(TSvrRxTx &c)
{
    const QByteArray prefix = Stat + "TABLE_Unlock - ";
    if (!NeedFields(&c, 4, prefix))
        return;
    const QByteArray name = trimBytes(c.RawField(4));
    RunStoreCommand(c, prefix, [&] {
        // The table keeps the value of the lines still parked on it.
        auto parkedLock = takeSuspendLock(&c);
        const Currency parked = SuspendedValue(name);
        std::lock_guard lock(TableLock);
        // IntTABLE_IsLocked and IntTABLE_Unlock take TableLock again on this thread, so that mutex
        // must allow nested locking. The outer lock keeps the check and the unlock together.
        if (!IntTABLE_IsLocked(&c, name)) {
            AddReply(&c, prefix + quoted(name) + " is not locked.");
            return;
        }
        const int at = HoldIndex(name);
        // Any terminal's hold is removed here, not just the caller's own, unlike in TABLE_UnHold.
        if (at >= 0) {
            RemoveHold(at);
            TableCache.Clear();
        }
        // With 12.50 still parked the row gets STAT "U" and VALUE 12.50; with nothing parked it
        // gets a blank STAT and zero. If the table was only held and its STAT isn't "B", the call
        // returns false and writes nothing, and the reply is still OK.
        IntTABLE_Unlock(&c, name, 'U', parked);
        ReplyOK(&c);
    });
}

void TAStore::TABLE_Hold(TSvrRxTx &c)
{
    const QByteArray prefix = Stat + "TABLE_Hold - ";
    if (!NeedFields(&c, 5, prefix))
        return;
    const QByteArray a = trimBytes(c.RawField(4));
    const QByteArray b = trimBytes(c.RawField(5));
    RunStoreCommand(c, prefix, [&] {
        std::lock_guard lock(TableLock);
        DbfTable t;
        // No row is read here. An exception from openStatus would end the command before any hold
        // is added.
        openStatus(t);
        t.close();
        // Both names are tested before either is added, so a transfer never ends up with only one
        // of its tables held. A hold already placed by the same terminal is refused as well.
        for (const QByteArray &name : {a, b}) {
            if (HoldIndex(name) >= 0) {
                AddReply(&c, prefix + quoted(name) + " is already being held.");
                return;
            }
        }
        const QByteArray peer = peerOf(&c);
        AddHold(a, peer);
        AddHold(b, peer);
        TableCache.Clear();
        ReplyOK(&c);
    });
}

void TAStore::TABLE_UnHold(TSvrRxTx &c)
{
    const QByteArray prefix = Stat + "TABLE_UnHold - ";
    if (!NeedFields(&c, 5, prefix))
        return;
    const QByteArray a = trimBytes(c.RawField(4));
    const QByteArray b = trimBytes(c.RawField(5));
    RunStoreCommand(c, prefix, [&] {
        std::lock_guard lock(TableLock);
        DbfTable t;
        openStatus(t);
        t.close();
        const QByteArray peer = peerOf(&c);
        for (const QByteArray &name : {a, b}) {
            // Looked up again for each name, because removing the first hold may shift the second
            // one's position. A hold of another terminal is passed over without an error.
            const int at = HoldIndex(name);
            if (at >= 0 && HeldBy(name) == peer)
                RemoveHold(at);
        }
        TableCache.Clear();
        ReplyOK(&c);
    });
}

void TAStore::TABLE_HoldList(TSvrRxTx &c)
{
    RunStoreCommand(c, Stat + "TABLE_HoldList - ", [&] {
        std::lock_guard lock(TableLock);
        DbfTable t;
        openStatus(t);
        t.close();
        AddReply(&c, CurrentLine(&c));
        // Expired holds are dropped before the list is sent, so terminals see only the holds still
        // in force.
        dropExpiredHolds();
        for (const QByteArray &entry : HoldList)
            AddReply(&c, entry);
        ReplyOK(&c);
    });
}

void TAStore::TABLE_Init(TSvrRxTx &c)
{
    ReplyOK(&c);
}

// ---------------------------------------------------------------------------------------------
// Table-status operations of the parked-sale commands

TAStore::LockResult TAStore::IntTABLE_Lock(TSvrRxTx *request, const QByteArray &name)
{
    // The caller must test locked: a table that is held or in a status not accepted below comes
    // back as false, while a missing row throws. "OTC" counts as locked without touching the file.
    LockResult result;
    if (name == "OTC") {
        result.locked = true;
        return result;
    }
    std::lock_guard lock(TableLock);
    if (heldByOther(request, name))
        return result;
    DbfTable t;
    openStatus(t);
    if (!findRow(t, name))
        throw EKAVServer("IntTABLE_Lock - " + quoted(name) + " not found.", false);
    // The record is locked before STAT is read, so two programs can't both find the table free and
    // both mark it busy.
    LockRecord(t, request);
    const QByteArray stat = trimmed(t, "STAT");
    // Only a blank status, "U", "P" and "K" may be opened. A row already at "B" leaves locked
    // false and isn't written.
    if (stat.isEmpty() || stat == "U" || stat == "P" || stat == "K") {
        result.locked = true;
        // Status and value are taken before "B" is written, so the caller knows what the table was
        // before. With STAT "P" and VALUE 20.00 it gets 'P' and 20.00, and a blank status comes
        // back as a space.
        result.oldStatus = stat.isEmpty() ? ' ' : stat[0];
        result.value = currency(t, "VALUE");
        t.edit();
        t.setText("STAT", "B");
        t.post();
        // Remembers the terminal for the HOLDER column of TABLE_GetGroup. IntTABLE_Unlock and a
        // new STAT in TABLE_SetOne remove the entry.
        OpenedBy[name] = peerOf(request);
    }
    t.close();
    return result;
}

bool TAStore::IntTABLE_IsLocked(TSvrRxTx *request, const QByteArray &name)
{
    std::lock_guard lock(TableLock);
    // Another terminal's hold counts as locked whatever the row says, and is answered before the
    // file is opened. The caller's own hold doesn't count, so then the stored STAT decides.
    if (heldByOther(request, name))
        return true;
    DbfTable t;
    openStatus(t);
    if (!findRow(t, name))
        throw EKAVServer("IntTABLE_IsLocked - " + quoted(name) + " not found.", false);
    return letterOf(t, "STAT") == "B";
}

bool TAStore::IntTABLE_HeldByOther(TSvrRxTx *request, const QByteArray &name)
{
    // Takes TableLock for callers that don't have it yet; heldByOther itself takes none.
    std::lock_guard lock(TableLock);
    return heldByOther(request, name);
}

bool TAStore::IntTABLE_Unlock(TSvrRxTx *request, const QByteArray &name, char letter, Currency value)
{
    // The counter has no status row, as in IntTABLE_Lock.
    if (name == "OTC")
        return true;
    std::lock_guard lock(TableLock);
    DbfTable t;
    openStatus(t);
    if (!findRow(t, name))
        throw EKAVServer("IntTABLE_Unlock - " + quoted(name) + " not found.", false);
    LockRecord(t, request);
    // Only a busy table is unlocked. False tells the caller that neither the status nor the value
    // was written.
    if (letterOf(t, "STAT") != "B")
        return false;
    t.edit();
    // The letter counts only when a value remains: 'U' with 12.50 stores "U", but with zero the
    // status becomes blank, which IntTABLE_Lock accepts and TABLE_Delete needs.
    t.setText("STAT", std::string(1, value.isZero() ? ' ' : letter));
    setCurrency(t, "VALUE", value);
    t.post();
    OpenedBy.erase(name);
    t.close();
    return true;
}

} // namespace norvik
