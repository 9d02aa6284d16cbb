#pragma once

#include "core/base/Currency.h"
#include "RowClaims.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace norvik {

class TDM;
class TDbfDataSet;

// A booking that could not be made: a row lock refused after the data module's tries, or an append
// the table refused. The row is as it was; the message names table and row.
class BookingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The one way the sale engine changes a shared table: append a row, or add amounts to fields of
// an existing row under its record lock. Rows go through the data module's datasets, so that the
// table's rules run. A money value too large for its field is left out (the data module logs it),
// a line naming table, row, field and docket follows, and the row is written without it.
class BookingWriter {
public:
    struct Value {
        QString Field;
        QString Text;
        Currency Amount;
        bool IsAmount = false;
    };
    using Values = std::vector<Value>;
    using Amounts = std::vector<std::pair<QString, Currency>>;

    static Value Text(const QString &Field, const QString &Text) { return {Field, Text, {}, false}; }
    static Value Money(const QString &Field, Currency Amount) { return {Field, {}, Amount, true}; }

    explicit BookingWriter(TDM &Dm) : m_dm(Dm) {}

    // The docket the bookings belong to, named in the overflow lines.
    QString Docket;

    // One counter of a row about to be changed: its value before and the amount added to it.
    struct Change {
        QString Table;
        std::uint32_t RecNo = 0;
        QString Key;
        QString Field;
        Currency Before;
        Currency Amount;
    };
    // Called by AddToRow under the row's lock before the row is written, with every counter it is
    // about to change (the finalisation journal records them there). It may answer, per change,
    // whether to make it (a resume leaves changes already made); empty: all. Throwing changes nothing.
    std::function<std::vector<bool>(const std::vector<Change> &)> OnChange;
    // Called by AppendRow once the row is posted, with table and key.
    std::function<void(const QString &Table, const QString &Key)> OnAppend;
    // Called by AppendRow right before the append (its claim placed), with the table's record count
    // then: a resume looks for the row from there on.
    std::function<void(const QString &Table, std::uint32_t Count)> BeforeAppend;
    // Who the claims of changed rows belong to (RowClaims, "<sale>#<token>"); empty: changes are
    // made unclaimed. OnChange may set it for the change at hand. With one, an append's claim
    // belongs to AppendOwner of the sale and the record count.
    QString Owner;
    static QString AppendOwner(const QString &Sale, std::uint32_t Count)
    {
        return Sale + QStringLiteral("#a") + QString::number(Count);
    }
    // The data folder of the table last written (in AddToRow: of the row being changed); its claims
    // live below it.
    const QString &ClaimFolder() const { return m_claimFolder; }
    // Called by AddToRow once a claimed row is written, before its claim goes (still under the lock).
    std::function<void(const QString &Table, std::uint32_t RecNo)> OnWritten;
    // Asked by AppendRow first: true leaves the append out (a resume finding the row there already).
    std::function<bool(const QString &Table)> SkipAppend;

    // Appends a row with Fields (then Fill's, when given) and posts it; it becomes the current row.
    // Key names the row in messages. A refused append is a BookingError and leaves no row.
    void AppendRow(TDbfDataSet &Table, const QString &Key, const Values &Fields,
                   const std::function<void()> &Fill = {});
    // Under the table's append byte (held by the caller): when an appender died between a record
    // and its index entries, the records appended since get the entries they lack, so that a key
    // looked up next is found. AppendRow does it first itself.
    void CompleteCutAppend(TDbfDataSet &Table);
    // Sets Fields of the row being appended or edited.
    void SetValues(TDbfDataSet &Table, const QString &Key, const Values &Fields);
    // Locks the current row, sets Texts, adds each amount to its field and posts; answers each
    // field's value before the addition. A refused lock is a BookingError and changes nothing.
    // A claim another writer left on the row is settled first (RowClaims); with an Owner, the
    // counters made are claimed before the row is written and the claim goes after OnWritten.
    std::vector<Currency> AddToRow(TDbfDataSet &Table, const QString &Key, const Amounts &Add,
                                   const Values &Set = {});

    // Values left out because they did not fit, since the writer was made or last cleared.
    int Overflows() const { return int(m_overflows.size()); }
    const QStringList &OverflowLines() const { return m_overflows; }
    void ClearOverflows() { m_overflows.clear(); }

private:
    void setValue(TDbfDataSet &Table, const QString &Key, const Value &V);
    void overflow(TDbfDataSet &Table, const QString &Key, const QString &Field);
    [[noreturn]] void fail(const QString &Text);

    TDM &m_dm;
    QStringList m_overflows;
    QString m_claimFolder;
    // The claims of the tables last written (m_claimFolder) and their folder as the table path has it.
    std::string m_claimTableFolder;
    std::optional<RowClaims> m_claims;
    const RowClaims &claimsOf(TDbfDataSet &Table);
};

} // namespace norvik
