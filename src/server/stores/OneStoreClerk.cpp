// The CLERK family: which clerks are logged on at which position.
#include "server/stores/OneStore.h"

#include "core/base/ClerkRights.h"
#include "core/base/Exceptions.h"
#include "dbf/NtxTable.h"
#include "server/protocol/Dispatcher.h"
#include "server/protocol/HelpText.h"
#include "server/protocol/PeerGate.h"
#include "server/stores/StoreCommand.h"
#include "server/stores/StoreFields.h"

#include <QDateTime>

namespace norvik {

namespace {

using dbf::DbfTable;
using namespace storefields;

// Positions on the last open row (no log-off date) of the clerk, searching from the end.
bool findOpenRow(DbfTable &t, const QByteArray &clerk)
{
    t.goBottom();
    // A table without rows is at eof at once and the loop never runs; otherwise the backward
    // search ends at bof, tested right after each step so that the first row is looked at just
    // once.
    while (!t.eof()) {
        if (trimmed(t, "CLKID") == clerk && trimmed(t, "OFF_DATE").isEmpty())
            return true;
        t.skip(-1);
        if (t.bof())
            return false;
    }
    return false;
}

// Server-local date as eight digits, for example 20240305 for 5 March 2024.
std::string today()
{
    return QDate::currentDate().toString(QStringLiteral("yyyyMMdd")).toStdString();
}

// Server-local time on the 24-hour clock without a separator: five past nine in the evening gives
// 2105.
std::string nowHhnn()
{
    return QTime::currentTime().toString(QStringLiteral("hhmm")).toStdString();
}

} // namespace

void TAStore::Net_Clerk(TSvrRxTx &c)
{
    if (!NeedFields(&c, 3, Stat))
        return;
    const QByteArray sub = c.Field(3);
    if (sub == "HELP")
        AddHelpText(&c, HelpFamily::Clerk, m_store);
    else if (sub == "ALL")
        CLERK_All(c);
    else if (sub == "ON")
        CLERK_On(c);
    else if (sub == "OFF")
        CLERK_Off(c);
    else
        UnknownCommand(&c, sub);
}

void TAStore::CLERK_All(TSvrRxTx &c)
{
    RunStoreCommand(c, Stat + "CLERK_All - ", [&] {
        // The lock spans both reading the table and storing the list. CLERK_On and CLERK_Off clear
        // the cache under the same lock, so a list built from rows they have since changed cannot
        // be stored after their clear.
        std::lock_guard lock(ClerkLock);
        if (ClerkCache.IsValid(0)) {
            c.ReplyLines += ClerkCache.Lines;
            ReplyOK(&c);
            return;
        }
        QList<QByteArray> lines{"F" + Bar + "CLKID" + Bar + "NAME" + Bar + "ID", "DATA"};
        DbfTable t;
        openClerk(t);
        QList<QByteArray> active;
        ClerkList(active, false);
        for (t.goTop(); !t.eof(); t.skip()) {
            if (!trimmed(t, "OFF_DATE").isEmpty())
                continue;
            // Bar belongs to the prefix so that codes match whole: clerk 12 does not pick up the
            // entry of clerk 123.
            const QByteArray prefix = trimmed(t, "CLKID") + Bar;
            // A row whose clerk is not in the active list adds no line, even though it is open.
            for (const QByteArray &clerk : active) {
                if (clerk.startsWith(prefix)) {
                    lines << clerk + Bar + trimmed(t, "ID");
                    break;
                }
            }
        }
        lines << Bar + "DATA";
        t.close();
        ClerkCache.Store(lines, 0);
        c.ReplyLines += lines;
        ReplyOK(&c);
    });
}

void TAStore::CLERK_On(TSvrRxTx &c)
{
    const QByteArray prefix = Stat + "CLERK_On - ";
    if (!NeedFields(&c, 5, prefix) || !PeerMayChange(DataPath(), c, prefix))
        return;
    const QByteArray clerk = trimBytes(c.RawField(4));
    qint64 position = 0;
    // The conversion runs outside RunStoreCommand, so its failure is answered here.
    try {
        position = StrToInt(c.Field(5));
    } catch (const ConversionError &e) {
        AddReply(&c, prefix + "Get Grp - " + ErrorText(e));
        return;
    }
    if (!ClerkRights::IsCode(clerk)) {
        AddReply(&c, prefix + "Invalid clerk code : " + clerk);
        return;
    }
    // ID holds four digits.
    if (position < 0 || position > 9999) {
        AddReply(&c, prefix + "Invalid position : " + QByteArray::number(position));
        return;
    }
    RunStoreCommand(c, prefix, [&] {
        // Only a clerk of the store signs on: any other code is refused and appends nothing.
        bool isClerk = false;
        {
            // The inner block drops TableLock before ClerkLock is taken; the two are not held
            // together here, which leaves no lock order to keep.
            std::lock_guard summary(TableLock);
            dbf::NtxTable s;
            openTrSum(s);
            isClerk = ClerkSectionExists(s, clerk);
            s.close();
        }
        if (!isClerk) {
            AddReply(&c, prefix + NoClerkText(clerk));
            return;
        }
        std::lock_guard lock(ClerkLock);
        DbfTable t;
        openClerk(t);
        // Reusing the open row keeps the clerk to one position at a time. ON_DATE and ON_TIME
        // still tell when the clerk first signed on, not when the move happened.
        if (findOpenRow(t, clerk)) {
            // The clerk moves to the new position.
            LockRecord(t);
            t.edit();
            t.setNumber("ID", position);
            t.post();
            t.unlockRecord();
        } else {
            // OFF_DATE is not filled in, and that is what makes findOpenRow and CLERK_All treat
            // the new row as logged on.
            t.append();
            t.setNumber("ID", position);
            setText(t, "CLKID", clerk);
            t.setText("ON_DATE", today());
            t.setText("ON_TIME", nowHhnn());
            t.post();
        }
        t.close();
        // Cleared before ClerkLock is released, so the next CLERK_All rebuilds its list from the
        // changed rows.
        ClerkCache.Clear();
        c.MarkKnownTill();
        ReplyOK(&c);
    });
}

void TAStore::CLERK_Off(TSvrRxTx &c)
{
    const QByteArray prefix = Stat + "CLERK_Off - ";
    if (!NeedFields(&c, 4, prefix) || !PeerMayChange(DataPath(), c, prefix))
        return;
    const QByteArray clerk = trimBytes(c.RawField(4));
    if (!ClerkRights::IsCode(clerk)) {
        AddReply(&c, prefix + "Invalid clerk code : " + clerk.left(20));
        return;
    }
    RunStoreCommand(c, prefix, [&] {
        std::lock_guard lock(ClerkLock);
        DbfTable t;
        openClerk(t);
        // A clerk without an open row is no error: nothing is written and the reply is still OK,
        // so a repeated sign-off is harmless.
        if (findOpenRow(t, clerk)) {
            LockRecord(t);
            t.edit();
            t.setText("OFF_DATE", today());
            t.setText("OFF_TIME", nowHhnn());
            t.post();
            t.unlockRecord();
        }
        t.close();
        ClerkCache.Clear();
        ReplyOK(&c);
    });
}

} // namespace norvik
