#pragma once

// The sale bookkeeping fixture with a charge customer and its bookings (TChargeBookings), the shopper
// laybys read, and read-backs of the written tables with python3-dbf. Header only, like
// SaleBooksFixture.h.

#include "support/DbfRows.h"
#include "support/till/SaleBooksFixture.h"

#include "till/sale/customers/ChargeBookings.h"
#include "till/sale/customers/KavDebtor.h"

namespace sale_test {

using Fields = std::vector<std::pair<QString, QString>>;
using Row = QHash<QString, QString>;

inline norvik::Currency money(const char *text) { return norvik::Currency::parse(text); }

class DebtorBooksTest : public SaleBooksTest {
protected:
    void SetUpDebtors()
    {
        SetUpBooks();
        debtors = std::make_unique<norvik::TPosDebtors>(*dm);
        bookings = std::make_unique<norvik::TChargeBookings>(*calc, *debtors, card);
        calc->Shopper = [this] { return std::pair{shopperAccount, shopperName}; };
        till.Paths.TermID = "002";
    }
    void TearDown() override
    {
        bookings.reset();
        debtors.reset();
        SaleBooksTest::TearDown();
    }

    // Live rows of a table of the data folder, by file name.
    QList<Row> rows(const QString &file) { return norvik::test::readDbfRows(data + "/" + file); }
    // "DYES|QYES" of a sales-summary row; empty when it is missing.
    QString trSum(const QString &categ, const QString &numbr)
    {
        for (const Row &r : rows("TRSUM100.DBF"))
            if (r.value("CATEG") == categ && r.value("NUMBR") == numbr.rightJustified(5, u' '))
                return r.value("DYES") + "|" + r.value("QYES");
        return {};
    }
    // The record number of the first row whose field holds value (as the table stores it).
    std::uint32_t recordOf(norvik::TDbfDataSet &t, const QString &field, const QString &value)
    {
        std::uint32_t found = 0;
        t.Open();
        for (t.First(); !t.Eof() && !found; t.Next())
            if (t.RawText(field).trimmed() == value.trimmed())
                found = t.Table().table().recNo();
        t.Close();
        return found;
    }

    std::unique_ptr<norvik::TPosDebtors> debtors;
    // The charge-sale and layby bookings over the charge customer; laybys take the shopper below.
    const norvik::TShopperCard card{};
    std::unique_ptr<norvik::TChargeBookings> bookings;
    QString shopperAccount;
    QString shopperName;
};

} // namespace sale_test
