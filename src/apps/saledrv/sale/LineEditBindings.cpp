/*
 * Lets driver commands run the sale-line editor, item information, countdown change, certificate
 * preparation and warranty search, with arguments parsed from strings and results returned as
 * text. The editor, item details and certificate objects are built on first use and kept in the
 * till's slot, so a later command works with the same objects. When the editor needs an answer,
 * its prompt object puts the question through the driver while the command is still running. Lists
 * are written line by line, and the command then returns their count.
 */
#include "LineEditBindings.h"

#include "apps/saledrv/driver/DriverTill.h"
#include "apps/saledrv/driver/SaleDriver.h"
#include "core/base/Cp1252.h"
#include "apps/saledrv/driver/DriverSlots.h"
#include "till/app/TillModules.h"
#include "till/backoffice/data/cursor/TableCursor.h"
#include "till/backoffice/data/WarrantySearch.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"
#include "till/foundation/base/MoneyText.h"
#include "till/foundation/SaleServices.h"
#include "till/print/printer/PrintMarkup.h"
#include "till/sale/modules/CertificateData.h"
#include "till/sale/modules/ItemDetails.h"
#include "till/sale/menus/KavMenu.h"
#include "till/sale/modules/SaleLineEdits.h"
#include "till/sale/modules/SaleModules.h"

#include <memory>
#include <stdexcept>

namespace norvik {

namespace {

// The editor's questions as the driver asks them.
class DriverLinePrompts : public TLineEditPrompts {
public:
    explicit DriverLinePrompts(SaleDriver &driver) : m_driver(driver) {}

    // Text that is not a number, or a number below zero while AllowNegative is false, gives Value
    // back. With Value 5, "abc" gives 5 and "-2" gives 5 or -2 depending on the flag.
    Currency Number(const QString &Title, Currency Value, bool AllowNegative) override
    {
        Currency typed;
        const QString text = m_driver.ask(Title, DriverValue::text(Value)).trimmed();
        if (!Currency::tryParse(text.toStdString(), typed) || (!AllowNegative && typed < Currency()))
            return Value;
        return typed;
    }
    // The value 2 in Options makes the prompt list-only: typed amounts are ignored and a "#n" pick
    // is needed to change the value. ParseMoney reads the picked entry; typed text goes through
    // Currency::tryParse.
    TQuickAnswer Money(const QString &Title, const QStringList &Quick, int Options, Currency Value) override
    {
        return quick(Title, Quick, Value, (Options & 2) != 0, ParseMoney);
    }
    TQuickAnswer Percent(const QString &Title, const QStringList &Quick, bool, Currency Value) override
    {
        return quick(Title, Quick, Value, false, ParsePercent);
    }
    // The reply is cut but not trimmed, so leading blanks count towards MaxLength.
    QString Text(const QString &Title, const QString &Value, int MaxLength) override
    {
        return m_driver.ask(Title, Value).left(MaxLength);
    }
    QString ClerkNumber(const QString &Title) override { return m_driver.ask(Title, QString()).trimmed(); }

private:
    // "#n" picks entry n (from 1) when it has a value; anything else is typed (ListOnly: ignored).
    TQuickAnswer quick(const QString &Title, const QStringList &Quick, Currency Value, bool ListOnly,
                       Currency (*Parse)(const QString &))
    {
        // Written before the question, so whoever answers already knows which entries "#n" can
        // refer to.
        if (!Quick.isEmpty())
            m_driver.write({QStringLiteral("event"), QStringLiteral("QuickList"), Quick.join(u';')});
        const QString answer = m_driver.ask(Title, DriverValue::text(Value)).trimmed();
        if (answer.startsWith(u'#')) {
            bool ok = false;
            // n counts from 1, the returned index from 0: on the list "A=5;B=10", "#2" reads
            // Quick[1], parses "10" and returns index 1. "#", "#x", "#0" and "#3" return Value
            // with -1.
            const int n = answer.mid(1).toInt(&ok);
            if (!ok || n < 1 || n > Quick.size())
                return {Value, -1};
            const QString entry = Quick[n - 1];
            // The value is what follows the first "=". Without a "=" indexOf gives -1 and mid(0)
            // would return the whole entry, so the test below checks the position as well as a
            // blank value.
            const QString value = entry.mid(entry.indexOf(u'=') + 1).trimmed();
            if (entry.indexOf(u'=') < 0 || value.isEmpty())
                return {Value, -1};
            return {Parse(value), n - 1};
        }
        // Index -1 says that no entry was picked, for an accepted typed amount as well as for an
        // ignored answer.
        Currency typed;
        if (ListOnly || !Currency::tryParse(answer.toStdString(), typed))
            return {Value, -1};
        return {typed, -1};
    }

    SaleDriver &m_driver;
};

SaleModules &saleOf(const DriverTill *till)
{
    return DriverTill::Need(till->Sale(), "the till is not started");
}

LineEditSlot &slotOf(const DriverTill *till)
{
    return till->Slots().LineEdits;
}

// Returns the one editor shared by the TLineEdits operations and members, so Changed, Delete and
// Level are read from the object that did the last edit. driver and main matter just on the call
// that builds it; later calls ignore them.
TLineEdits &edits(const DriverTill *till, SaleDriver *driver, TPosMain *main)
{
    LineEditSlot &slot = slotOf(till);
    if (!slot.Edits) {
        // The prompts come first because the editor's constructor takes them by reference. If
        // building the editor throws, Edits stays empty and the next call builds both again.
        slot.Prompts = std::make_unique<DriverLinePrompts>(*driver);
        slot.Edits = std::make_unique<TLineEdits>(saleOf(till), *main, *slot.Prompts);
    }
    return *slot.Edits;
}

TItemDetails &details(const DriverTill *till)
{
    LineEditSlot &slot = slotOf(till);
    if (!slot.Details)
        slot.Details = std::make_unique<TItemDetails>(saleOf(till));
    return *slot.Details;
}

// Rethrows out_of_range and invalid_argument as DriverError with the same message; unrelated
// exceptions pass through. The two are siblings in the standard hierarchy, so each needs its own
// catch. Arguments are parsed before entering, outside this translation.
template <class Call> QString refusingLineEdit(Call call)
{
    try {
        return call();
    } catch (const std::out_of_range &e) {
        throw DriverError(QString::fromStdString(e.what()));
    } catch (const std::invalid_argument &e) {
        throw DriverError(QString::fromStdString(e.what()));
    }
}

} // namespace

void BindLineEdits(SaleDriver &driver, DriverTill &till, TPosMain &main)
{
    using DriverValue::parse;
    using DriverValue::text;
    // The operations copy these pointers and run long after this function has returned, so the
    // driver, the till and main must all stay alive as long as the bindings do.
    SaleDriver *d = &driver;
    const DriverTill *t = &till;
    TPosMain *m = &main;

    SaleDriver::ClassTable &le = driver.bind(QStringLiteral("TLineEdits"));
    le.operations[QStringLiteral("EditQuantity")] = {{QStringLiteral("Line"), QStringLiteral("Delta")},
                                                     [t, d, m](const QStringList &a) {
                                                         const int line = parse<int>(a[0]);
                                                         const Currency delta = parse<Currency>(a[1]);
                                                         // Capturing by reference is fine here because
                                                         // refusingLineEdit runs the lambda before it
                                                         // returns. The editor is built inside it too, so the
                                                         // two translated exceptions are also caught when its
                                                         // constructor throws them.
                                                         return refusingLineEdit([&] {
                                                             edits(t, d, m).EditQuantity(line, delta);
                                                             return QString();
                                                         });
                                                     }};
    le.operations[QStringLiteral("EditPrice")] = {{QStringLiteral("Line"), QStringLiteral("LevelsAllowed")},
                                                  [t, d, m](const QStringList &a) {
                                                      const int line = parse<int>(a[0]);
                                                      const bool levels = parse<bool>(a[1]);
                                                      return refusingLineEdit(
                                                          [&] { return text(edits(t, d, m).EditPrice(line, levels)); });
                                                  }};
    le.operations[QStringLiteral("EditDiscount")] = {{QStringLiteral("Line"), QStringLiteral("WithPresets")},
                                                     [t, d, m](const QStringList &a) {
                                                         const int line = parse<int>(a[0]);
                                                         const bool presets = parse<bool>(a[1]);
                                                         return refusingLineEdit([&] {
                                                             edits(t, d, m).EditDiscount(line, presets);
                                                             return QString();
                                                         });
                                                     }};
    le.operations[QStringLiteral("EditDescription")] = {{QStringLiteral("Line")}, [t, d, m](const QStringList &a) {
                                                            const int line = parse<int>(a[0]);
                                                            return refusingLineEdit([&] {
                                                                edits(t, d, m).EditDescription(line);
                                                                return QString();
                                                            });
                                                        }};
    le.operations[QStringLiteral("SetLevel")] = {{QStringLiteral("Line"), QStringLiteral("Level")},
                                                 [t, d, m](const QStringList &a) {
                                                     const int line = parse<int>(a[0]);
                                                     const int level = parse<int>(a[1]);
                                                     return refusingLineEdit([&] {
                                                         edits(t, d, m).SetLevel(line, level);
                                                         return QString();
                                                     });
                                                 }};
    le.operations[QStringLiteral("SetWarranty")] = {
        {QStringLiteral("Line"), QStringLiteral("Text1"), QStringLiteral("Text2")}, [t, d, m](const QStringList &a) {
            const int line = parse<int>(a[0]);
            return refusingLineEdit([&] {
                edits(t, d, m).SetWarranty(line, a[1], a[2]);
                return QString();
            });
        }};
    // The setter and the value check, second and third in the braces, are left empty for these
    // three, so they offer reading alone. Reading goes through edits() and builds the editor if no
    // edit came before.
    le.members[QStringLiteral("Changed")] = {[t, d, m] { return text(edits(t, d, m).Changed); }, {}, {}};
    le.members[QStringLiteral("Delete")] = {[t, d, m] { return text(edits(t, d, m).Delete); }, {}, {}};
    le.members[QStringLiteral("Level")] = {[t, d, m] { return text(edits(t, d, m).Level); }, {}, {}};

    SaleDriver::ClassTable &info = driver.bind(QStringLiteral("TItemDetails"));
    info.operations[QStringLiteral("Show")] = {{QStringLiteral("Code")}, [t, d](const QStringList &a) {
                                                   const auto labels = details(t).Show(a[0]);
                                                   for (const auto &label : labels)
                                                       d->write({label.first + u'=' + label.second});
                                                   return text(int(labels.size()));
                                               }};
    info.operations[QStringLiteral("Search")] = {
        {QStringLiteral("Words"), QStringLiteral("Filter"), QStringLiteral("Number")}, [t, d](const QStringList &a) {
            // Blanks and case are removed before the test, so " d" counts as D, while "DG" is
            // refused because the whole string is compared. An empty filter reaches Search as 0,
            // not as a character.
            const QString filter = a[1].trimmed().toUpper();
            if (!filter.isEmpty() && filter != QLatin1String("D") && filter != QLatin1String("G"))
                throw DriverError(QStringLiteral("Filter is D, G or empty"));
            // A blank Number becomes -1, the same as typing -1.
            const int number = a[2].trimmed().isEmpty() ? -1 : parse<int>(a[2]);
            const auto found = details(t).Search(a[0], filter.isEmpty() ? 0 : filter[0].toLatin1(), number);
            for (const auto &item : found)
                d->write({item.Code + u'=' + item.Caption});
            return text(int(found.size()));
        }};
    info.operations[QStringLiteral("Media")] = {{QStringLiteral("Code")}, [t](const QStringList &a) {
                                                    const TItemDetails::TMedia media = details(t).Media(a[0]);
                                                    return media.ShowVideo ? media.Page + QStringLiteral(";Show Video")
                                                                           : media.Page;
                                                }};
    info.operations[QStringLiteral("NotesLines")] = {{QStringLiteral("Code")}, [t, d](const QStringList &a) {
                                                         // The lambda hands PrintMarkup::plain to NotesLines
                                                         // for its text. The lines come back as Windows-1252
                                                         // bytes, so each is converted to Unicode before it
                                                         // is written.
                                                         const QList<QByteArray> lines = details(t).NotesLines(
                                                             a[0], [](const QString &s) { return PrintMarkup::plain(s); });
                                                         for (const QByteArray &line : lines)
                                                             d->write({Cp1252::toUnicode(line)});
                                                         return text(int(lines.size()));
                                                     }};

    SaleDriver::ClassTable &menu = driver.bind(QStringLiteral("TPosMenu"));
    menu.operations[QStringLiteral("SetCountDown")] = {
        {QStringLiteral("Code"), QStringLiteral("Qty")}, [t](const QStringList &a) {
            // Parsed before the menus are looked up, so a bad quantity is reported even when the
            // till is not started.
            const Currency qty = parse<Currency>(a[1]);
            TPosMenu &menus = DriverTill::Need(saleOf(t).Menus(), "the till has no touch menus");
            return text(menus.SetCountDown(a[0], qty));
        }};

    SaleDriver::ClassTable &cert = driver.bind(QStringLiteral("TCertificateData"));
    cert.operations[QStringLiteral("Prepare")] = {{QStringLiteral("Line"), QStringLiteral("Owner")},
                                                  [t](const QStringList &a) {
                                                      const int line = parse<int>(a[0]);
                                                      return refusingLineEdit([&] {
                                                          LineEditSlot &slot = slotOf(t);
                                                          // Built inside the guard and then kept, so repeated
                                                          // Prepare calls use the same object.
                                                          if (!slot.Certificate)
                                                              slot.Certificate =
                                                                  std::make_unique<TCertificateData>(saleOf(t));
                                                          return text(slot.Certificate->Prepare(line, a[1]));
                                                      });
                                                  }};

    SaleDriver::ClassTable &warranty = driver.bind(QStringLiteral("TWarrantySearch"));
    warranty.operations[QStringLiteral("Find")] = {
        {QStringLiteral("Field=Text"), QStringLiteral("...")}, [t](const QStringList &a) {
            TWarrantySearch::TEntries entries;
            // Every condition is checked before the table is opened, so a bad one stops the
            // command without a search. A field given twice is added twice.
            for (const QString &arg : a) {
                const qsizetype eq = arg.indexOf(u'=');
                // Catches both a missing "=" (-1) and an empty name (0). The name is trimmed and
                // uppercased but the text is not: " f = a=b" splits into field "F" and text "
                // a=b".
                if (eq <= 0)
                    throw DriverError(QStringLiteral("\"%1\" is no Field=Text").arg(arg));
                const QString field = arg.left(eq).trimmed().toUpper();
                if (!TWarrantySearch::Fields().contains(field))
                    throw DriverError(QStringLiteral("the warranty search has no field %1 (%2)")
                                          .arg(field, TWarrantySearch::Fields().join(QStringLiteral(", "))));
                entries.append({field, arg.mid(eq + 1)});
            }
            SaleModules &sale = saleOf(t);
            TDM &dm = DriverTill::Need(sale.Foundation().Data().DataModule(), "the data module is not open");
            TTableCursor cursor(dm, sale.Services().Ui);
            cursor.Open(dm.tSerials);
            // Find returns a plain number, so it stays valid after the cursor is closed.
            const std::uint32_t found = TWarrantySearch::Find(cursor, entries);
            cursor.Close();
            return text(int(found));
        }};
}

} // namespace norvik
