// The TRSUM family: the store's sales-summary sections.
#include "server/stores/OneStore.h"

#include "core/base/ClerkRights.h"
#include "core/base/MiniAwk.h"
#include "core/base/MiscFuncs.h"
#include "dbf/NtxTable.h"
#include "schema/FieldValues.h"
#include "server/protocol/HelpText.h"
#include "server/protocol/PeerGate.h"
#include "server/protocol/StatusLog.h"
#include "server/stores/StoreCommand.h"
#include "server/stores/StoreFields.h"

#include <algorithm>
#include <iterator>

namespace norvik {

namespace {

using dbf::DbfTable;
using dbf::NtxTable;
using namespace storefields;

struct Section {
    QByteArray categ, numbr, name;
    TAStore::SectionAmounts amounts;
};

// A booking that makes its till known: an amount to a clerk's section (the clerk is checked to
// exist before anything is booked). A section of another category, or nothing but zeros, is not.
bool booksToClerk(const Section &s)
{
    const TAStore::SectionAmounts &a = s.amounts;
    return s.categ == "5"
        && !(a.quantity.isZero() && a.dollars.isZero() && a.gst.isZero() && a.discount.isZero() && a.gross.isZero());
}

// True when text holds a control byte (a line break among them) or the field bar.
bool hasControlByte(const QByteArray &text)
{
    for (const char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x20 || b == 0x7F || b == 0xA6)
            return true;
    }
    return false;
}

bool allDigits(const QByteArray &text)
{
    for (const char ch : text)
        if (ch < '0' || ch > '9')
            return false;
    return true;
}

// CATEG¦NUMBR¦NAME¦QUANTITY¦DOLLARS¦GST¦DISCOUNT¦GROSS from field `first` on, each trimmed and upper
// case. False when CATEG is no category of the table (1 to 5, 7 to 9), NUMBR is not 1 to 5 digits,
// a field holds a control byte, or a clerk section (category 5) has a number that is no clerk code;
// an amount that is not a number throws ConversionError. Missing or empty amounts are 0.
bool parseSection(const TAwkParser &p, int first, Section &out)
{
    auto field = [&](int i) { return trimBytes(p.GetField(first + i)).toUpper(); };
    out.categ = field(0);
    out.numbr = field(1);
    out.name = field(2);
    if (out.categ.size() != 1 || !QByteArrayView("12345789").contains(out.categ.front()))
        return false;
    if (out.numbr.isEmpty() || out.numbr.size() > 5 || !allDigits(out.numbr))
        return false;
    for (int i = 0; i < 8; ++i)
        if (hasControlByte(field(i)))
            return false;
    if (out.categ == "5" && !ClerkRights::IsCode(out.numbr))
        return false;
    Currency *amounts[] = {&out.amounts.quantity, &out.amounts.dollars, &out.amounts.gst,
                           &out.amounts.discount, &out.amounts.gross};
    for (int i = 0; i < 5; ++i) {
        const QByteArray text = field(3 + i);
        *amounts[i] = text.isEmpty() ? Currency() : Currency::parse(text.toStdString());
    }
    return true;
}

const char *const Periods[] = {"YTD", "MTD", "WTD", "YES"};

void addToColumns(DbfTable &t, const char *stem, Currency amount)
{
    if (amount.isZero())
        return;
    for (const char *period : Periods) {
        const std::string field = std::string(stem) + period;
        fields::setCurrency(t, field, fields::currency(t, field) + amount);
    }
}

// What a booking of the amounts added to the field (a stem and a period); 0 for other fields.
Currency addedTo(const std::string &field, const TAStore::SectionAmounts &a)
{
    if (field.size() < 4 || std::find(std::begin(Periods), std::end(Periods), field.substr(field.size() - 3))
                                == std::end(Periods))
        return {};
    const std::string stem = field.substr(0, field.size() - 3);
    return stem == "Q" ? a.quantity
         : stem == "D" ? a.dollars
         : stem == "GST" ? a.gst
         : stem == "DISCD" ? a.discount
         : stem == "SALEQ" ? a.gross
                           : Currency();
}

} // namespace

void TAStore::Net_TrSum(TSvrRxTx &c)
{
    if (!NeedFields(&c, 3, Stat))
        return;
    const QByteArray sub = c.Field(3);
    if (sub == "ONE")
        TRSUM_Section(c);
    else if (sub == "MANY")
        TRSUM_Many(c);
    else if (sub == "CLERKS")
        TRSUM_GetClerks(c, c.FieldCount() >= 4 ? c.Field(4) : QByteArray());
    else if (sub == "ALL")
        TRSUM_GetAll(c);
    else if (sub == "HELP")
        AddHelpText(&c, HelpFamily::TrSum, m_store);
    else
        UnknownCommand(&c, sub);
}

void TAStore::TRSUM_GetAll(TSvrRxTx &c)
{
    RunStoreCommand(c, Stat + "TRSUM_GetAll - ", [&] {
        std::lock_guard lock(TableLock);
        AddReply(&c, "F" + Bar + "CATEG" + Bar + "NUMBR" + Bar + "DESCRIP");
        AddReply(&c, "DATA");
        NtxTable t;
        openTrSum(t);
        for (t.goTop(); !t.eof(); t.skip()) {
            const DbfTable &r = t.table();
            AddReply(&c, QByteArray::fromStdString(r.text("CATEG")) + Bar
                             + QByteArray::fromStdString(r.text("NUMBR")) + Bar + trimmed(r, "DESCRIP"));
        }
        t.close();
        AddReply(&c, Bar + "DATA");
        ReplyOK(&c);
    });
}

void TAStore::TRSUM_GetClerks(TSvrRxTx &c, const QByteArray &variant)
{
    const bool all = variant == "ALL";
    const int key = all ? 1 : 0;
    const QByteArray prefix = Stat + "TRSUM_GetClerks - ";
    // The clerks' codes and names: for the peers that may change shared data alone.
    if (!PeerMayChange(DataPath(), c, prefix))
        return;
    RunStoreCommand(c, prefix, [&] {
        std::lock_guard lock(TableLock);
        if (TrSumCache.IsValid(key)) {
            c.ReplyLines += TrSumCache.Lines;
            ReplyOK(&c);
            return;
        }
        QList<QByteArray> lines{"F" + Bar + "NUMBR" + Bar + "DESCRIP", "DATA"};
        ClerkList(lines, all);
        lines << Bar + "DATA";
        TrSumCache.Store(lines, key);
        c.ReplyLines += lines;
        ReplyOK(&c);
    });
}

void TAStore::ClerkList(QList<QByteArray> &target, bool all)
{
    std::lock_guard lock(TableLock);
    NtxTable t;
    openTrSum(t);
    // The filter lives with this walk only: the table object is closed after it.
    t.setFilter([](const DbfTable &r) { return r.text("CATEG") == "5"; });
    for (t.goTop(); !t.eof(); t.skip()) {
        const DbfTable &r = t.table();
        const QByteArray number = trimmed(r, "NUMBR");
        if (number.isEmpty() || (!all && !r.logical("ACTIVE")))
            continue;
        target << number + Bar + trimmed(r, "DESCRIP");
    }
    t.close();
}

void TAStore::TRSUM_Section(TSvrRxTx &c)
{
    const QByteArray prefix = Stat + "TRSUM_Section - ";
    if (!PeerMayChange(DataPath(), c, prefix))
        return;
    // One section is one line: more lines in the request are a field cut at a line break.
    bool oneLine = true;
    for (qsizetype i = 1; i < c.RequestLines.size(); ++i)
        oneLine = oneLine && trimBytes(c.RequestLines[i]).isEmpty();
    RunStoreCommand(c, prefix, [&] {
        Section s;
        if (!oneLine || !parseSection(c.Parser(), 4, s)) {
            AddReply(&c, prefix + "Invalid Parameters : " + c.Parser().Line());
            return;
        }
        std::lock_guard lock(TableLock);
        NtxTable t;
        openTrSum(t);
        if (s.categ == "5" && !ClerkSectionExists(t, s.numbr)) {
            t.close();
            AddReply(&c, prefix + NoClerkText(s.numbr));
            return;
        }
        AddToSection(t, s.categ, s.numbr, s.name, s.amounts);
        t.close();
        if (booksToClerk(s))
            c.MarkKnownTill();
        ReplyOK(&c);
    });
}

void TAStore::TRSUM_Many(TSvrRxTx &c)
{
    const QByteArray prefix = Stat + "TRSUM_Many - ";
    if (!PeerMayChange(DataPath(), c, prefix))
        return;
    RunStoreCommand(c, prefix, [&] {
        // Every line is read and checked before the first is booked: all or none.
        TAwkParser p(Bar, NextLine(&c));
        if (trimBytes(p.GetField(1)).toUpper() != "DATA") {
            AddReply(&c, prefix + "Should have DATA section");
            return;
        }
        std::vector<Section> sections;
        for (;;) {
            const QByteArray line = NextLine(&c);
            if (line.isEmpty()) {
                AddReply(&c, prefix + "DATA section should end with " + Bar + "DATA");
                return;
            }
            if (line.toUpper() == Bar + "DATA")
                break;
            p.Parse(line);
            Section s;
            if (!parseSection(p, 1, s)) {
                AddReply(&c, prefix + "Invalid Parameters : " + line);
                return;
            }
            sections.push_back(s);
        }
        std::lock_guard lock(TableLock);
        NtxTable t;
        openTrSum(t);
        for (const Section &s : sections) {
            if (s.categ == "5" && !ClerkSectionExists(t, s.numbr)) {
                t.close();
                AddReply(&c, prefix + NoClerkText(s.numbr));
                return;
            }
        }
        // A fault while booking (a column that would overflow, a record kept locked, a full disk)
        // takes back the lines booked before it: a till's retry books them once.
        std::vector<SectionUndo> booked;
        booked.reserve(sections.size());
        try {
            for (const Section &s : sections) {
                booked.emplace_back();
                AddToSection(t, s.categ, s.numbr, s.name, s.amounts, &booked.back());
            }
        } catch (...) {
            try {
                TakeBackSections(t, booked);
            } catch (const std::exception &undo) {
                StatusLog(prefix.mid(5) + "lines of a failed request not taken back: " + QByteArray(undo.what()));
            }
            throw;
        }
        t.close();
        if (std::any_of(sections.begin(), sections.end(), booksToClerk))
            c.MarkKnownTill();
        ReplyOK(&c);
    });
}

bool TAStore::ClerkSectionExists(NtxTable &t, const QByteArray &numbr)
{
    return t.seek(("5" + MiscFuncs::PadLeft(numbr, 5)).toStdString()) && !t.table().deleted();
}

QByteArray TAStore::NoClerkText(const QByteArray &numbr)
{
    return "Clerk " + numbr + " is not set up; clerks are made on the clerk setup page";
}

void TAStore::AddToSection(NtxTable &t, const QByteArray &categ, const QByteArray &numbr,
                           const QByteArray &name, const SectionAmounts &amounts, SectionUndo *undo)
{
    const QByteArray number = MiscFuncs::PadLeft(numbr, 5);
    const std::string key = (categ + number).toStdString();
    DbfTable &r = t.table();
    // A row merged away by a reindex in another program is passed over: seek again.
    bool editing = false;
    for (int attempt = 0; attempt < 3 && !editing; ++attempt) {
        if (!t.seek(key))
            break;
        LockRecord(r);
        if (r.deleted()) {
            r.unlockRecord();
            continue;
        }
        r.edit();
        if (undo)
            undo->before = std::string(r.recordBytes());
        editing = true;
    }
    if (!editing) {
        if (undo) {
            undo->appended = true;
            undo->countBefore = r.recordCount();
        }
        r.append();
        setText(r, "CATEG", categ);
        setText(r, "NUMBR", number);
    }
    // A clerk's name is the clerk setup page's to give.
    if (!name.isEmpty() && categ != "5")
        setText(r, "DESCRIP", name);
    addToColumns(r, "Q", amounts.quantity);
    addToColumns(r, "D", amounts.dollars);
    addToColumns(r, "GST", amounts.gst);
    addToColumns(r, "DISCD", amounts.discount);
    addToColumns(r, "SALEQ", amounts.gross);
    if (undo) {
        undo->recNo = editing ? r.recNo() : 0;
        undo->written = std::string(r.recordBytes());
        undo->amounts = amounts;
    }
    r.post();
    if (undo) {
        undo->recNo = r.recNo();
        undo->posted = true;
    }
    if (editing)
        r.unlockRecord();
}

void TAStore::TakeBackSections(NtxTable &t, const std::vector<SectionUndo> &undone)
{
    DbfTable &r = t.table();
    if (r.state() != DbfTable::State::Browse)
        r.cancel();
    for (auto it = undone.rbegin(); it != undone.rend(); ++it) {
        if (it->written.empty())
            continue; // failed before its post
        std::uint32_t recNo = it->recNo;
        // An append whose post failed in an index has written its record all the same.
        if (recNo == 0 && it->appended && r.recNo() > it->countBefore && r.recNo() <= r.recordCount())
            recNo = r.recNo();
        if (recNo == 0)
            continue;
        r.goTo(recNo);
        LockRecord(r);
        if (!it->posted && r.recordBytes() != it->written) {
            r.unlockRecord(); // the failed post wrote nothing
            continue;
        }
        if (it->appended && r.recordBytes() == it->written) {
            r.deleteRecord();
        } else {
            r.edit();
            const std::vector<dbf::DbfField> &columns = r.fields();
            for (std::size_t i = 0; i < columns.size(); ++i) {
                const auto at = std::size_t(columns[i].offset), length = std::size_t(columns[i].length);
                if (!it->appended && r.raw(int(i)) == std::string_view(it->written).substr(at, length)) {
                    r.setRaw(int(i), std::string_view(it->before).substr(at, length));
                    continue;
                }
                // Changed by another writer since: only what this booking added is taken off.
                if (const Currency added = addedTo(columns[i].name, it->amounts); !added.isZero())
                    fields::setCurrency(r, int(i), fields::currency(r, int(i)) - added);
            }
            r.post();
        }
        r.unlockRecord();
    }
}

} // namespace norvik
