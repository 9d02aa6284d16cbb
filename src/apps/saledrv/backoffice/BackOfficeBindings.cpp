/*
 * Drives one back-office table cursor by text commands. Open finds a table in the data module and
 * puts a new cursor in the slot; moves, edits, Post, Delete, Search and Filter then work on that
 * cursor until Close or the next Open takes it away. The bound functions hold plain pointers to
 * the till and the slot, so both must outlive their use. StoredText.Allowed stands apart and needs
 * no open table.
 */
#include "BackOfficeBindings.h"

#include "apps/saledrv/driver/DriverTill.h"
#include "apps/saledrv/driver/SaleDriver.h"
#include "core/base/Exceptions.h"
#include "till/backoffice/data/cursor/StoredText.h"
#include "till/backoffice/data/cursor/TableCursor.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"

namespace norvik {

// Constructor and destructor are defined here, where TTableCursor is a complete type. The header
// only declares it, and the unique_ptr member cannot delete an incomplete type.
CursorSlot::CursorSlot() = default;
CursorSlot::~CursorSlot() = default;

namespace {

// The way to the cursor for operations that need an open table; before Open and after Close the
// slot is null and the caller gets the message instead.
TTableCursor &cursor(const CursorSlot &slot)
{
    return DriverTill::Need(slot.Cursor.get(), "no table is open (TTableCursor.Open)");
}

// "Field=Text" arguments as one filter: every field contains its text, letter case ignored.
TTableCursor::Filter typedFilter(const TTableCursor &c, const QStringList &args)
{
    // Refused before any filter or row changes, so a bare Search or Filter has no effect on the
    // rows shown.
    if (args.isEmpty())
        throw DriverError(QStringLiteral("give at least one Field=Text"));
    std::vector<TTableCursor::Filter> parts;
    for (const QString &a : args) {
        // The first "=" splits the argument, so the text may hold more of them: "NOTE=a=b" looks
        // for "a=b" in NOTE. The test eq <= 0 covers both a missing "=" (-1) and a missing field
        // name (0).
        const qsizetype eq = a.indexOf(u'=');
        if (eq <= 0)
            throw DriverError(QStringLiteral("\"%1\" is not Field=Text").arg(a));
        const QString field = a.left(eq).trimmed();
        // Checked here so that a mistyped field is reported with its table, before a test is built
        // on it.
        if (!c.HasField(field))
            throw DriverError(QStringLiteral("table %1 has no field %2").arg(c.DataSet().TableName, field));
        // The field name is trimmed but the text is not: "NAME= ab" looks for " ab" with its
        // leading blank.
        parts.push_back(TTableCursor::FieldContains(field, a.mid(eq + 1)));
    }
    return TTableCursor::And(std::move(parts));
}

// A write: true, or false after the box the cursor or a rule showed (its lines come first).
template <class Write> QString written(Write write)
{
    // Only SilentAbort becomes false, as the user side has already been told the reason. An
    // exception of an unrelated type goes on to the caller.
    try {
        return DriverValue::text(write());
    } catch (const SilentAbort &) {
        return DriverValue::text(false);
    }
}

} // namespace

void BindBackOffice(SaleDriver &driver, DriverTill &till, CursorSlot &slot)
{
    const DriverTill *dt = &till;
    CursorSlot *s = &slot;
    SaleDriver::ClassTable &t = driver.bind(QStringLiteral("TTableCursor"));
    // Binds a cursor method that takes and returns nothing. The reference to t is used only while
    // binding; the stored function keeps its own copies of s and call, so it stays valid after
    // BindBackOffice returns.
    const auto simple = [&t, s](const char *name, void (TTableCursor::*call)()) {
        t.operations[QLatin1String(name)] = {{}, [s, call](const QStringList &) {
                                                 (cursor(*s).*call)();
                                                 return QString();
                                             }};
    };
    t.operations[QStringLiteral("Open")] = {
        {QStringLiteral("DataSet"), QStringLiteral("Order")}, [dt, s](const QStringList &a) {
            FoundationModules *foundation = dt->Foundation();
            // A missing foundation is passed on as null, so it ends in the same message as a
            // missing data module and is not dereferenced.
            TDM &dm = DriverTill::Need(foundation ? foundation->Data().DataModule() : nullptr,
                                       "the data module is not started");
            // The table is looked up before the present cursor is closed, so a wrong name leaves
            // that cursor open on its row.
            TDbfDataSet *ds = dm.FindDataSet(a[0].trimmed());
            if (!ds)
                throw DriverError(QStringLiteral("the data module has no table %1").arg(a[0].trimmed()));
            // The open cursor leaves its row as a page would: a pending change is posted first.
            if (s->Cursor) {
                // Close comes before reset: if posting the pending change throws, the old cursor
                // is still in the slot and the edit can be put right or cancelled.
                s->Cursor->Close();
                s->Cursor.reset();
            }
            // The new cursor enters the slot only after Open has succeeded. If Open throws, the
            // slot stays empty and later operations report that no table is open.
            auto c = std::make_unique<TTableCursor>(dm, foundation->Ui());
            c->Open(*ds, a[1].trimmed());
            s->Cursor = std::move(c);
            return DriverValue::text(s->Cursor->RecordCount());
        }};
    simple("First", &TTableCursor::First);
    simple("Next", &TTableCursor::Next);
    simple("Prior", &TTableCursor::Prior);
    simple("Last", &TTableCursor::Last);
    simple("Edit", &TTableCursor::Edit);
    simple("Insert", &TTableCursor::Insert);
    simple("Copy", &TTableCursor::Copy);
    simple("Cancel", &TTableCursor::Cancel);
    simple("Refresh", &TTableCursor::Refresh);
    simple("Unfilter", &TTableCursor::ClearFilter);
    t.operations[QStringLiteral("Close")] = {{}, [s](const QStringList &) {
                                                 // Closing with no table open is no error, unlike the
                                                 // operations that go through cursor().
                                                 if (s->Cursor) {
                                                     s->Cursor->Close();
                                                     s->Cursor.reset();
                                                 }
                                                 return QString();
                                             }};
    t.operations[QStringLiteral("Go")] = {{QStringLiteral("RecNo")}, [s](const QStringList &a) {
                                              bool ok = false;
                                              // toUInt refuses signs below zero and trailing
                                              // letters, so "-1" and "12a" throw here; "0" is a
                                              // valid number and is left to GoTo to judge.
                                              const uint r = a[0].trimmed().toUInt(&ok);
                                              if (!ok)
                                                  throw DriverError(QStringLiteral("\"%1\" is no record number").arg(a[0]));
                                              return DriverValue::text(cursor(*s).GoTo(r));
                                          }};
    t.operations[QStringLiteral("RecNo")] = {
        {}, [s](const QStringList &) { return DriverValue::text(int(cursor(*s).RecNo())); }};
    t.operations[QStringLiteral("State")] = {
        {}, [s](const QStringList &) { return TTableCursor::StateName(cursor(*s).CurrentState()); }};
    t.operations[QStringLiteral("Field")] = {{QStringLiteral("Field")}, [s](const QStringList &a) {
                                                 return DriverValue::text(cursor(*s).Field(a[0].trimmed()));
                                             }};
    t.operations[QStringLiteral("Set")] = {{QStringLiteral("Field"), QStringLiteral("Value")},
                                           [s](const QStringList &a) {
                                               // Only the field name is trimmed. The value goes in
                                               // as typed, because blanks at its ends may be part
                                               // of it.
                                               cursor(*s).SetField(a[0].trimmed(), a[1]);
                                               return QString();
                                           }};
    t.operations[QStringLiteral("Post")] = {{}, [s](const QStringList &) { return written([s] { return cursor(*s).Post(); }); }};
    t.operations[QStringLiteral("Delete")] = {{}, [s](const QStringList &) { return written([s] { return cursor(*s).Delete(); }); }};

    // Variable argument lists: commands of their own words.
    driver.bindCommand(QStringLiteral("TTableCursor.Search"),
                       {QStringLiteral("TTableCursor.Search|Field=Text|\u2026"), [s](const QStringList &a) {
                            TTableCursor &c = cursor(*s);
                            // The filter is built first, so a bad argument throws while the cursor
                            // still has its old filter and row.
                            const TTableCursor::Filter test = typedFilter(c, a);
                            // Search covers the whole table and not just the filtered rows. The
                            // old filter is not put back afterwards, even when nothing matches.
                            if (c.Filtered())
                                c.ClearFilter();
                            // Answers the record number of the row found, or 0 for no match.
                            return DriverValue::text(c.Locate(test) ? int(c.RecNo()) : 0);
                        }});
    driver.bindCommand(QStringLiteral("TTableCursor.Filter"),
                       {QStringLiteral("TTableCursor.Filter|Field=Text|\u2026"), [s](const QStringList &a) {
                            TTableCursor &c = cursor(*s);
                            // A bad argument throws in typedFilter before SetFilter runs, so the
                            // earlier filter stays. The count is taken after the new filter is
                            // set.
                            c.SetFilter(typedFilter(c, a));
                            return DriverValue::text(c.RecordCount());
                        }});

    SaleDriver::ClassTable &st = driver.bind(QStringLiteral("StoredText"));
    st.operations[QStringLiteral("Allowed")] = {
        {QStringLiteral("Text")}, [](const QStringList &a) { return DriverValue::text(StoredText::Allowed(a[0])); }};
}

} // namespace norvik
