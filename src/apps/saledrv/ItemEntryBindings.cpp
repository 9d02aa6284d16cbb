/*
 * Lets driver commands run the item-entry steps of a TPosMain and answers its price enquiries from
 * the same driver. BindItemEntry fills the "TPosMain" table with lambdas that parse text
 * arguments, call the controller and turn the result back into text. The lambdas keep a bare
 * pointer to the controller, so it must outlive every use of the table.
 */
#include "ItemEntryBindings.h"

#include "KavMain.h"
#include "SaleDriver.h"

namespace norvik {

TPriceEnquiry::TAnswer DriverPriceEnquiry::Ask(const QString &Text)
{
    // The enquiry text becomes part of the key, so a text of "Milk" is asked as "Price
    // Enquiry|Milk".
    const QString answer = m_driver.ask(QStringLiteral("Price Enquiry|") + Text, QStringLiteral("1")).trimmed();
    // Only "2" cancels, also with blanks around it; any other answer, an empty one included,
    // sells.
    return answer == QLatin1String("2") ? Cancel : Sell;
}

void BindItemEntry(SaleDriver &driver, TPosMain &main)
{
    SaleDriver::ClassTable &t = driver.bind(QStringLiteral("TPosMain"));
    TPosMain *m = &main;
    // Wraps a method that takes a line number and returns nothing. The method pointer is captured
    // by value because the operation outlives this call.
    const auto lineOp = [m](void (TPosMain::*op)(int)) -> SaleDriver::Operation {
        return {{QStringLiteral("I")}, [m, op](const QStringList &a) {
                    (m->*op)(DriverValue::parse<int>(a[0]));
                    return QString();
                }};
    };
    t.operations[QStringLiteral("EnterCode")] = {{}, [m](const QStringList &) {
                                                     return DriverValue::text(m->EnterCode());
                                                 }};
    t.operations[QStringLiteral("SellPLU")] = {{QStringLiteral("Code")}, [m](const QStringList &a) {
                                                   return DriverValue::text(m->SellPLU(a[0]));
                                               }};
    t.operations[QStringLiteral("DecodePriceBarcode")] = {{QStringLiteral("Code")}, [m](const QStringList &a) {
                                                              // The arguments are const, so the call works on a
                                                              // copy, and the answer is whatever that copy holds
                                                              // afterwards.
                                                              QString code = a[0];
                                                              m->DecodePriceBarcode(code);
                                                              return code;
                                                          }};
    t.operations[QStringLiteral("SellItem")] = {{QStringLiteral("Qty")}, [m](const QStringList &a) {
                                                    return DriverValue::text(
                                                        int(m->SellItem(DriverValue::parse<Currency>(a[0]))));
                                                }};
    t.operations[QStringLiteral("AskDescription")] = lineOp(&TPosMain::AskDescription);
    t.operations[QStringLiteral("AskQuantity")] = lineOp(&TPosMain::AskQuantity);
    t.operations[QStringLiteral("AskPrice")] = lineOp(&TPosMain::AskPrice);
    t.operations[QStringLiteral("CodeCellEdited")] = {{QStringLiteral("Row")}, [m](const QStringList &a) {
                                                          m->CodeCellEdited(DriverValue::parse<int>(a[0]));
                                                          return QString();
                                                      }};
    t.operations[QStringLiteral("AdvanceRow")] = {{}, [m](const QStringList &) {
                                                      m->AdvanceRow();
                                                      return QString();
                                                  }};
}

} // namespace norvik
