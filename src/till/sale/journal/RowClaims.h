#pragma once

#include "core/base/Currency.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace norvik {

class SharedFolder;
class UniqueFd;

// Claims on shared rows being changed, kept in the "PENDING" folder beside the tables, so that a
// till killed in the middle of a change can learn exactly what became of it whatever other tills
// did since.
//
// A till holding a row's lock writes the row's claim (owner, and per counter its value before and
// the amount added) before writing the row, and removes it once the row is written and its journal
// says so, still under the lock. A claim found by the next till locking the row is therefore left
// by a writer that died: nobody has written the row since, so its values now tell exactly whether
// the claimed write happened. That till settles it first, storing the outcome under the owner's name
// for the owner's resume, and removes the claim. A claim also keeps the old bytes of the text
// fields the change sets, so that whoever finds it left can put the row's index entries right.
//
// Files: "PENDING/<TABLE>.CLM" the claims of a table (and of its append, slot 0), one slot of
// SlotSize bytes per record at record number x SlotSize (a sparse file; a slot starting with a
// zero byte holds none), each placed and removed with one write (a run of them removed as a
// hole); "PENDING/<owner>.<TABLE>.<record>.out" an outcome; "PENDING/<sale>.<TABLE>.bkg" a
// booking of the table under way. A claim that cannot be read whole was
// cut off before the row was written. Failures to place a claim are errors for the caller (the
// row is then left alone); the other calls never throw.
class RowClaims {
public:
    struct Counter {
        QString Field;
        Currency Before;
        Currency Amount;
        // What the field holds once written, when that is not Before + Amount (an amount with more
        // places than the field stores, or one the field could not take).
        std::optional<Currency> Stored = std::nullopt;

        Currency After() const { return Stored ? *Stored : Before + Amount; }
    };
    struct Claim {
        QString Owner;
        std::vector<Counter> Counters;
        // Text fields the change sets, with their stored bytes before: the keys the row's index
        // entries had, should the writer die before changing them.
        std::vector<std::pair<QString, QByteArray>> Texts = {};
    };
    enum class Outcome { None, Written, NotWritten, Conflict };

    // Claims of the tables in Folder (the data folder).
    explicit RowClaims(const QString &DataFolder);

    // Writes the claim of Table's record RecNo (replacing one left there). False with Error filled
    // when it could not be written whole.
    bool Place(const QString &Table, std::uint32_t RecNo, const Claim &C, QString *Error = nullptr) const;
    // The claim there; none when there is none or it was cut off.
    std::optional<Claim> Find(const QString &Table, std::uint32_t RecNo) const;
    void Remove(const QString &Table, std::uint32_t RecNo) const;
    // The same for the adjacent records First.. at once, each in one write: PlaceRun places
    // Claims[i] on record First + i (whole slots: the caller holds every one of these rows and
    // found no claim there), FindRun reads Count slots, RemoveRun empties Count slots
    // (a hole in the file, read as zero bytes).
    bool PlaceRun(const QString &Table, std::uint32_t First, std::span<const Claim> Claims,
                  QString *Error = nullptr) const;
    // Slots made one claim after another as a caller goes through its rows, kept as their bytes
    // (no claim kept per row), and placed per stretch of adjacent records.
    class RunSlots {
    public:
        void Reserve(std::size_t Count)
        {
            m_ends.reserve(Count);
            m_bytes.reserve(Count * 64);
        }
        // The slot of the next claim; false (nothing added) when the claim does not fit a slot.
        bool Add(const Claim &C);
        std::size_t Size() const { return m_ends.size(); }

    private:
        friend class RowClaims;
        // The claims' texts, each with its zero byte, one after another; m_ends[i] the end of the
        // i-th (the rest of its slot is zero bytes, written from one shared block).
        std::vector<char> m_bytes;
        std::vector<std::size_t> m_ends;
    };
    // Slots From.. (Count of them) placed on the adjacent records First.. in one gathered write
    // (per IOV_MAX / 2 slots).
    bool PlaceRun(const QString &Table, std::uint32_t First, const RunSlots &Slots, std::size_t From,
                  std::size_t Count, QString *Error = nullptr) const;
    std::vector<std::optional<Claim>> FindRun(const QString &Table, std::uint32_t First, std::uint32_t Count) const;
    void RemoveRun(const QString &Table, std::uint32_t First, std::uint32_t Count) const;

    // The append of a table under way: its record count before, in the table's slot 0 (there is
    // no record 0), placed and removed under the append byte. One found by the next appender was
    // left by an appender that died: the records after that count may lack index entries.
    // With an Owner ("<sale>#a<count>"), the next appender settles the claim for it as a row's
    // (Written: the record count had been raised, the row is there; NotWritten: it is not).
    bool PlaceAppend(const QString &Table, std::uint32_t Count, QString *Error = nullptr,
                     const QString &Owner = {}) const;
    std::optional<std::uint32_t> FindAppend(const QString &Table) const;
    // The owner of the append claim there; empty when none or placed without one.
    QString FindAppendOwner(const QString &Table) const;
    void RemoveAppend(const QString &Table) const { Remove(Table, 0); }

    // What the row's values now (Now gives a field's value) say of a claim nobody wrote over:
    // every counter at its value once written (After) is Written, every one at before is
    // NotWritten, else Conflict.
    template <class NowOf> static Outcome Judge(const Claim &C, NowOf Now)
    {
        bool written = true, notWritten = true;
        for (const Counter &k : C.Counters) {
            const Currency now = Now(k.Field);
            written = written && now == k.After();
            notWritten = notWritten && now == k.Before;
        }
        return written ? Outcome::Written : notWritten ? Outcome::NotWritten : Outcome::Conflict;
    }

    // Stores the outcome of a claim for its owner, then removes the claim.
    void Settle(const QString &Table, std::uint32_t RecNo, const Claim &C, Outcome O) const;
    // The outcome stored for Owner's claim on the row; None when none was.
    Outcome OutcomeOf(const QString &Owner, const QString &Table, std::uint32_t RecNo) const;
    void ForgetOutcome(const QString &Owner, const QString &Table, std::uint32_t RecNo) const;
    // Removes every outcome stored for the claims of Owner (a sale booked to its end).
    void ForgetOwner(const QString &Owner) const;

    // A booking of Table (a sales summary) under way, from its first row to its last: placed by the
    // booking once it holds the table's booking gate and removed before it lets the gate go, as
    // "PENDING/<sale>.<TABLE>.bkg". Whoever holds the gate exclusively (a report's cut) finds only
    // those of bookings that died; the sale's resume books the rest and removes it. A mark removed
    // is renamed to its terminal's spare ("PENDING/<terminal>.<TABLE>.bkg-spare") and the next
    // booking's mark is that file renamed back: a booking costs no file made or removed. Only a
    // mark's name is read (a reused one holds the text of the sale it was made for).
    bool PlaceBooking(const QString &Table, const QString &Sale, QString *Error = nullptr) const;
    void RemoveBooking(const QString &Table, const QString &Sale) const;
    // The sales whose booking of Table is under way, in name order.
    QStringList Bookings(const QString &Table) const;
    // The terminal and the docket of a sale as OwnerOf names it.
    static QString TerminalOf(const QString &Sale) { return Sale.section(u'-', 0, 0); }
    static QString DocketOf(const QString &Sale) { return Sale.section(u'-', 1); }

    // A booking left under way by a till that goes on running (its sale pending, finished by its
    // own retries): the mark is held open under a shared lock while the answer lives (the caller
    // lets it go before it removes the mark), so that a report tells it from the mark of a till
    // that stopped. Null when it could not be held: the mark then reads as stopped.
    std::unique_ptr<UniqueFd> HoldBooking(const QString &Table, const QString &Sale) const;
    // Whether a running till holds the mark of Sale's booking of Table (HoldBooking).
    bool BookingHeld(const QString &Table, const QString &Sale) const;
    // Ends a booking that will never be finished (its till is gone, its journal unusable): the
    // record "PENDING/<sale>.<TABLE>.bkg-retired" holding Note is written, then the mark goes.
    // False with Error filled when the record could not be written (the mark stays).
    bool RetireBooking(const QString &Table, const QString &Sale, const QString &Note,
                       QString *Error = nullptr) const;
    // The note of Sale's retired booking of Table (listed by a report or not); none when the
    // booking was never retired. A resume of the sale reads it and books nothing more. When: the
    // time the record was written, when given.
    std::optional<QString> RetiredBooking(const QString &Table, const QString &Sale, QDateTime *When = nullptr) const;
    // The retired bookings of Table no report has listed yet, in name order; ReportedBooking
    // keeps the record as listed ("PENDING/<sale>.<TABLE>.bkg-closed").
    QStringList RetiredBookings(const QString &Table) const;
    void ReportedBooking(const QString &Table, const QString &Sale) const;

    // A claim's owner is "<owner>#<token>": the sale (terminal and docket, fit for a file name) and
    // a token telling this claim from the sale's other claims on the same row.
    static QString OwnerOf(const QString &Terminal, const QString &Docket);
    static QString SaleOf(const QString &ClaimOwner) { return ClaimOwner.section(u'#', 0, 0); }
    static QString TokenOf(const QString &ClaimOwner) { return ClaimOwner.section(u'#', 1); }

    QString Folder() const { return m_folder; }

private:
    static constexpr int SlotSize = 1024;
    // The claims file of Table, kept open for the process; -1 (Error filled) when it cannot be.
    int claimFile(const QString &Table, QString *Error) const;
    QString outcomePath(const QString &Owner, const QString &Table, std::uint32_t RecNo) const;
    QString bookingPath(const QString &Table, const QString &Sale) const;
    // The booking marks' folder, held open for the process (Reopen: opened again, as the one held
    // failed); and the name of a terminal's spare mark in it.
    std::shared_ptr<const SharedFolder> pendingFolder(bool Reopen) const;
    static std::string spareMark(const QString &Table, const QString &Sale);

    QString m_folder;
};

} // namespace norvik
