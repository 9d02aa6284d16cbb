#include "BookingWriter.h"

#include "RowClaims.h"
#include "till/foundation/base/DbfDataSet.h"
#include "till/foundation/KavData.h"

#include <QFileInfo>

#include <algorithm>
#include <optional>

namespace norvik {

void BookingWriter::fail(const QString &Text)
{
    m_dm.Log(QStringLiteral("BookingWriter - ") + Text);
    throw BookingError(Text.toStdString());
}

void BookingWriter::overflow(TDbfDataSet &Table, const QString &Key, const QString &Field)
{
    const QString line = QStringLiteral("%1 row %2 field %3 not written, docket %4")
                             .arg(Table.TableName, Key, Field, Docket.trimmed());
    m_overflows << line;
    m_dm.Log(QStringLiteral("BookingWriter - ") + line);
}

void BookingWriter::setValue(TDbfDataSet &Table, const QString &Key, const Value &V)
{
    if (!V.IsAmount)
        Table.SetAsString(V.Field, V.Text);
    else if (!m_dm.SetCurrencyField(Table, V.Field, V.Amount))
        overflow(Table, Key, V.Field);
}

void BookingWriter::SetValues(TDbfDataSet &Table, const QString &Key, const Values &Fields)
{
    for (const Value &v : Fields)
        setValue(Table, Key, v);
}

const RowClaims &BookingWriter::claimsOf(TDbfDataSet &Table)
{
    // The claims below the table's data folder; worked out again only when the folder changes.
    const std::string &path = Table.Table().table().path();
    const std::string_view folder(path.data(), std::min(path.size(), path.rfind('/') + 1));
    if (!m_claims || folder != m_claimTableFolder) {
        m_claimTableFolder = folder;
        m_claimFolder = QFileInfo(QString::fromStdString(path)).absolutePath();
        m_claims.emplace(m_claimFolder);
    }
    return *m_claims;
}

void BookingWriter::CompleteCutAppend(TDbfDataSet &Table)
{
    const RowClaims &claims = claimsOf(Table);
    dbf::DbfTable &t = Table.Table().table();
    const auto from = claims.FindAppend(Table.TableName);
    if (!from)
        return;
    int added = 0;
    const std::uint32_t count = t.recordCount();
    for (std::uint32_t n = *from + 1; n <= count; ++n)
        added += Table.Table().indexRecord(n);
    // The dead appender learns from its claim's outcome whether its record count was raised.
    if (const QString owner = claims.FindAppendOwner(Table.TableName); !owner.isEmpty())
        claims.Settle(Table.TableName, 0, {owner, {}},
                      count > *from ? RowClaims::Outcome::Written : RowClaims::Outcome::NotWritten);
    else
        claims.RemoveAppend(Table.TableName);
    m_dm.Log(QStringLiteral("BookingWriter - %1: an append cut short was completed, %2 index entries added")
                 .arg(Table.TableName)
                 .arg(added));
}

void BookingWriter::AppendRow(TDbfDataSet &Table, const QString &Key, const Values &Fields,
                              const std::function<void()> &Fill)
{
    if (SkipAppend && SkipAppend(Table.TableName))
        return;
    dbf::DbfTable &t = Table.Table().table();
    const RowClaims &claims = claimsOf(Table);
    // The append byte is held from the look at the table's append claim to the new record's index
    // entries (a caller may hold it already, looking a key up before appending).
    {
        std::optional<dbf::DbfTable::AppendHold> hold;
        try {
            hold.emplace(t);
        } catch (const dbf::DbfLockError &e) {
            fail(QStringLiteral("Could not append %1 row %2: %3")
                     .arg(Table.TableName, Key, QString::fromLocal8Bit(e.what())));
        }
        CompleteCutAppend(Table);
        const std::uint32_t count = t.recordCount();
        // The claim before the journal's note of the append: a noted append was claimed, so that
        // its claim or the claim's outcome tells whether the row was added.
        QString why;
        if (!claims.PlaceAppend(Table.TableName, count, &why,
                                Owner.isEmpty() ? QString() : AppendOwner(RowClaims::SaleOf(Owner), count)))
            fail(QStringLiteral("Could not claim the append to %1: %2").arg(Table.TableName, why));
        if (BeforeAppend)
            BeforeAppend(Table.TableName, count);
        Table.Append();
        try {
            SetValues(Table, Key, Fields);
            if (Fill)
                Fill();
            Table.Post();
        } catch (const dbf::DbfLockError &e) {
            Table.Cancel();
            fail(QStringLiteral("Could not append %1 row %2: %3")
                     .arg(Table.TableName, Key, QString::fromLocal8Bit(e.what())));
        } catch (...) {
            Table.Cancel();
            throw;
        }
        claims.RemoveAppend(Table.TableName);
    }
    if (OnAppend)
        OnAppend(Table.TableName, Key);
}

std::vector<Currency> BookingWriter::AddToRow(TDbfDataSet &Table, const QString &Key, const Amounts &Add,
                                              const Values &Set)
{
    if (!m_dm.RLock(Table))
        fail(QStringLiteral("Could not lock %1 row %2").arg(Table.TableName, Key));
    dbf::DbfTable &t = Table.Table().table();
    const std::uint32_t row = t.recNo();
    std::vector<Currency> before;
    const RowClaims &claims = claimsOf(Table);
    bool claimed = false;
    try {
        // A claim left here belongs to a writer that died holding the lock: nobody has written the
        // row since, so its values tell what became of the claimed change.
        const auto left = claims.Find(Table.TableName, row);
        if (left && !left->Texts.empty()) {
            // Its writer may have died between the row and its index entries.
            std::vector<std::pair<std::string, std::string>> was;
            for (const auto &[field, bytes] : left->Texts)
                was.emplace_back(field.toStdString(), bytes.toStdString());
            Table.Table().indexRecord(row, was);
        }
        if (left && RowClaims::SaleOf(left->Owner) != RowClaims::SaleOf(Owner)) {
            const auto outcome =
                RowClaims::Judge(*left, [&](const QString &Field) { return Table.AsCurrency(Field); });
            claims.Settle(Table.TableName, row, *left, outcome);
            m_dm.Log(QStringLiteral("BookingWriter - %1 row %2: the change of %3 left there was settled")
                         .arg(Table.TableName, Key, left->Owner));
        }
        Table.Edit();
        for (const auto &[field, amount] : Add)
            before.push_back(Table.AsCurrency(field));
        std::vector<bool> make;
        if (OnChange) {
            std::vector<Change> changes;
            for (size_t i = 0; i < Add.size(); ++i)
                changes.push_back({Table.TableName, row, Key, Add[i].first, before[i], Add[i].second});
            make = OnChange(changes);
        }
        // Every change of this write was made before (a resumed step): so were the values set with
        // it. Nothing is written, and a claim another change of the sale left here stays for it.
        if (!make.empty() && std::none_of(make.begin(), make.end(), [](bool m) { return m; })) {
            Table.Cancel();
            t.unlockRecord(row);
            return before;
        }
        std::optional<RowClaims::Claim> claim;
        if (!Owner.isEmpty()) {
            claim.emplace(RowClaims::Claim{Owner, {}});
            for (size_t i = 0; i < Add.size(); ++i)
                if (i >= make.size() || make[i])
                    claim->Counters.push_back({Add[i].first, before[i], Add[i].second});
            for (const Value &v : Set) {
                const std::string name = v.Field.toStdString();
                if (!v.IsAmount && t.fieldIndex(name) >= 0) {
                    const std::string_view stored = t.raw(name);
                    claim->Texts.emplace_back(v.Field, QByteArray(stored.data(), qsizetype(stored.size())));
                }
            }
        }
        // The row is made in the edit buffer; nothing reaches the file before Post.
        for (const Value &v : Set)
            setValue(Table, Key, v);
        for (size_t i = 0; i < Add.size(); ++i) {
            if (i < make.size() && !make[i])
                continue;
            if (!m_dm.AddCurrencyField(Table, Add[i].first, Add[i].second))
                overflow(Table, Key, Add[i].first);
        }
        if (claim && (!claim->Counters.empty() || !claim->Texts.empty())) {
            // Each counter as the field stores it (rounded to its places, or left as it was).
            for (RowClaims::Counter &k : claim->Counters)
                if (const Currency stored = Table.AsCurrency(k.Field); stored != k.Before + k.Amount)
                    k.Stored = stored;
            QString why;
            if (!claims.Place(Table.TableName, row, *claim, &why))
                fail(QStringLiteral("Could not claim %1 row %2: %3").arg(Table.TableName, Key, why));
            claimed = true;
        }
        Table.Post();
        if (claimed && OnWritten)
            OnWritten(Table.TableName, row);
    } catch (...) {
        // A claim stays: the next writer of the row settles it from the row as it is.
        Table.Cancel();
        t.unlockRecord(row);
        throw;
    }
    if (claimed)
        claims.Remove(Table.TableName, row);
    t.unlockRecord(row);
    return before;
}

} // namespace norvik
