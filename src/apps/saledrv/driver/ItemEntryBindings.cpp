/*
 * Makes the till's item entry and line editing reachable by typed commands: one class table is
 * filled with operations that convert text arguments, call the bound TPosMain and turn its result
 * back into text. Where the engine needs what stands in the sales grid, the operation reads it
 * from the object's view at the moment the command runs. The table keeps a plain pointer to that
 * object, so the object must live as long as commands are executed. Price enquiries run the other
 * way: the engine asks and the driver's answers reply.
 */
#include "ItemEntryBindings.h"

#include "SaleDriver.h"
#include "till/sale/items/KavMain.h"

namespace norvik {

// Only "2" cancels. Any other answer sells, an empty one included, and the default "1" makes an
// unanswered enquiry sell too.
TPriceEnquiry::TAnswer DriverPriceEnquiry::Ask(const QString &Text)
{
    // The "|" inside the prompt splits it into two output fields, so the line reads ask|Price
    // Enquiry|text|1.
    const QString answer = m_driver.ask(QStringLiteral("Price Enquiry|") + Text, QStringLiteral("1")).trimmed();
    return answer == QLatin1String("2") ? Cancel : Sell;
}

namespace {

const TSalesView &salesView(const TPosMain &main)
{
    return main.View;
}

} // namespace

QString SalesViewCell(const TPosMain &main, TSaleColumn part, int row)
{
    const TSalesView &view = salesView(main);
    // GridColumns() translates the logical column into the index that Cell takes, so callers need
    // not know the grid's layout.
    return view.Cell(view.GridColumns()[part], row);
}

QString EntryRowCell(const TPosMain &main, TSaleColumn part)
{
    // The current row is looked up on each call, so the result follows the view as commands move
    // it.
    return SalesViewCell(main, part, salesView(main).CurrentRow());
}

// Names match in upper case only, after trimming: " QTY " gives Qty, while "qty" throws
// DriverError.
TSaleColumn SaleColumnNamed(const QString &name)
{
    const std::pair<const char *, TSaleColumn> columns[] = {
        {"LINE", TSaleColumn::Line}, {"SEAT", TSaleColumn::Seat},   {"CODE", TSaleColumn::Code},
        {"DESCR", TSaleColumn::Descr}, {"QTY", TSaleColumn::Qty},   {"PRICE", TSaleColumn::Price},
        {"DISC", TSaleColumn::Disc}, {"TOTAL", TSaleColumn::Total},
    };
    for (const auto &[word, part] : columns)
        if (name.trimmed() == QLatin1String(word))
            return part;
    throw DriverError(
        QStringLiteral("the grid has no column \"%1\" (LINE, SEAT, CODE, DESCR, QTY, PRICE, DISC, TOTAL)").arg(name));
}

void BindItemEntry(SaleDriver &driver, TPosMain &main)
{
    // Binding the class again elsewhere adds to this same table; an operation assigned under an
    // existing name replaces it.
    SaleDriver::ClassTable &t = driver.bind(QStringLiteral("TPosMain"));
    TPosMain *m = &main;
    // Wraps a member that takes just a row number. m and op are captured by value because the
    // operation runs long after this function has returned.
    const auto lineOp = [m](void (TPosMain::*op)(int)) -> SaleDriver::Operation {
        return {{QStringLiteral("I")}, [m, op](const QStringList &a) {
                    (m->*op)(DriverValue::parse<int>(a[0]));
                    return QString();
                }};
    };
    // Takes no arguments: code and quantity come from the current row's cells, so they must stand
    // there before the command is given.
    t.operations[QStringLiteral("EnterCode")] = {{}, [m](const QStringList &) {
                                                     return DriverValue::text(
                                                         m->EnterCode(EntryRowCell(*m, TSaleColumn::Code),
                                                                      EntryRowCell(*m, TSaleColumn::Qty)));
                                                 }};
    t.operations[QStringLiteral("SellPLU")] = {{QStringLiteral("Code")}, [m](const QStringList &a) {
                                                   return DriverValue::text(
                                                       m->SellPLU(a[0], EntryRowCell(*m, TSaleColumn::Qty)));
                                               }};
    t.operations[QStringLiteral("DecodePriceBarcode")] = {{QStringLiteral("Code")}, [m](const QStringList &a) {
                                                              // The arguments are const, so the call works on a
                                                              // copy, and the copy's text after the call is the
                                                              // result.
                                                              QString code = a[0];
                                                              m->DecodePriceBarcode(code);
                                                              return code;
                                                          }};
    t.operations[QStringLiteral("SellItem")] = {{QStringLiteral("Qty")}, [m](const QStringList &a) {
                                                    // The cast to int picks the whole-number form of
                                                    // DriverValue::text, so the result is printed as a
                                                    // number.
                                                    return DriverValue::text(
                                                        int(m->SellItem(DriverValue::parse<Currency>(a[0]))));
                                                }};
    t.operations[QStringLiteral("AskDescription")] = lineOp(&TPosMain::AskDescription);
    t.operations[QStringLiteral("AskQuantity")] = lineOp(&TPosMain::AskQuantity);
    t.operations[QStringLiteral("AskPrice")] = lineOp(&TPosMain::AskPrice);
    t.operations[QStringLiteral("CodeCellEdited")] = {{QStringLiteral("Row")}, [m](const QStringList &a) {
        const int row = DriverValue::parse<int>(a[0]);
        // Both cells are read from the row given, which need not be the current one.
        m->CodeCellEdited(row, SalesViewCell(*m, TSaleColumn::Code, row), SalesViewCell(*m, TSaleColumn::Qty, row));
        return QString();
    }};
    t.operations[QStringLiteral("EditLine")] = {
        {QStringLiteral("Row"), QStringLiteral("Field"), QStringLiteral("Value")}, [m](const QStringList &a) {
            // Value is passed on as text, spaces included. A Value holding "|" would arrive as
            // several arguments and fail the argument count.
            return DriverValue::text(m->EditLine(DriverValue::parse<int>(a[0]), SaleColumnNamed(a[1]), a[2]));
        }};
    t.operations[QStringLiteral("EnterLinePrice")] = lineOp(&TPosMain::EnterLinePrice);
    t.operations[QStringLiteral("ClearOfferMarks")] = lineOp(&TPosMain::ClearOfferMarks);
    t.operations[QStringLiteral("SetLinePrice")] = {
        {QStringLiteral("Row"), QStringLiteral("Value")}, [m](const QStringList &a) {
            // Both arguments are converted before the call, so a bad row or amount changes
            // nothing.
            m->SetLinePrice(DriverValue::parse<int>(a[0]), DriverValue::parse<Currency>(a[1]));
            return QString();
        }};
    t.operations[QStringLiteral("LineCellEditable")] = {
        {QStringLiteral("Field"), QStringLiteral("EntryRow")}, [m](const QStringList &a) {
            // EntryRow is read as true, false, 1 or 0.
            return DriverValue::text(m->LineCellEditable(SaleColumnNamed(a[0]), DriverValue::parse<bool>(a[1])));
        }};
    t.operations[QStringLiteral("LineCellAllowed")] = {
        {QStringLiteral("Field"), QStringLiteral("EntryRow")}, [m](const QStringList &a) {
            return DriverValue::text(m->LineCellAllowed(SaleColumnNamed(a[0]), DriverValue::parse<bool>(a[1])));
        }};
    t.operations[QStringLiteral("AdvanceRow")] = {{}, [m](const QStringList &) {
                                                      m->AdvanceRow();
                                                      return QString();
                                                  }};
}

} // namespace norvik
