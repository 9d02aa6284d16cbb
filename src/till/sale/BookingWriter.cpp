/*
 * Writes booking values into tables, either as a new row or as changes to the current row under a
 * record lock. An amount the data module cannot store is logged and collected in m_overflows while
 * the rest of the row is still posted. Lock failures become BookingError; other exceptions cancel
 * the edit and pass through.
 */
#include "BookingWriter.h"

#include "DbfDataSet.h"
#include "KavData.h"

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

void BookingWriter::AppendRow(TDbfDataSet &Table, const QString &Key, const Values &Fields,
                              const std::function<void()> &Fill)
{
    // A skipped append also bypasses Fill and OnAppend.
    if (SkipAppend && SkipAppend(Table.TableName))
        return;
    Table.Append();
    try {
        // Fill runs after the listed fields and before Post, so it can still replace them.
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
    // Called outside the try: an exception from here does not cancel the row already posted.
    if (OnAppend)
        OnAppend(Table.TableName, Key);
}

std::vector<Currency> BookingWriter::AddToRow(TDbfDataSet &Table, const QString &Key, const Amounts &Add,
                                              const Values &Set)
{
    if (!m_dm.RLock(Table))
        fail(QStringLiteral("Could not lock %1 row %2").arg(Table.TableName, Key));
    dbf::DbfTable &t = Table.Table().table();
    // The number is remembered so that the unlock names the same record on both ways out.
    const std::uint32_t row = t.recNo();
    std::vector<Currency> before;
    try {
        Table.Edit();
        // Read under the lock and before any write, in the order of Add; these old values are
        // returned even for amounts skipped below.
        for (const auto &[field, amount] : Add)
            before.push_back(Table.AsCurrency(field));
        std::vector<bool> make;
        if (OnChange) {
            std::vector<Change> changes;
            for (size_t i = 0; i < Add.size(); ++i)
                changes.push_back({Table.TableName, row, Key, Add[i].first, before[i], Add[i].second});
            make = OnChange(changes);
        }
        for (const Value &v : Set)
            setValue(Table, Key, v);
        for (size_t i = 0; i < Add.size(); ++i) {
            // An answer shorter than Add means yes for the remainder: with three amounts, {true,
            // false} skips only the second.
            if (i < make.size() && !make[i])
                continue;
            if (!m_dm.AddCurrencyField(Table, Add[i].first, Add[i].second))
                overflow(Table, Key, Add[i].first);
        }
        Table.Post();
    } catch (...) {
        Table.Cancel();
        t.unlockRecord(row);
        throw;
    }
    t.unlockRecord(row);
    return before;
}

} // namespace norvik
