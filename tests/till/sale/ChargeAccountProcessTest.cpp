// A charge-account customer through saledrv against the real server: a charge sale and then a
// payment on the account, with the customer's number stored padded on the left (as the till
// writes it) or on the right (as a back office may). Both book the same.

#include "support/DbfRows.h"
#include "support/SaleDriverRun.h"
#include "support/till/TableProcessFixture.h"

#include "dbf/DbfTable.h"
#include "dbf/NtxTable.h"
#include "schema/TableDefs.h"

using namespace norvik;
using namespace norvik::test;

namespace {

const QString Now = QStringLiteral("2024-12-14 10:30:00");

struct StoredForm {
    const char *name;
    const char *account; // ACCOUNTNUM and the back office's CUSTOMER as the files hold them
    const char *read;    // the same as the reader gives it back (trailing blanks dropped)
};

class ChargeAccount : public TableProcess, public ::testing::WithParamInterface<StoredForm> {
protected:
    void SetUp() override
    {
        TableProcess::SetUp();
        addClerkRow(data, "7", "JOHN");
        const std::string account = GetParam().account;
        append("DEBTORS.DBF", {{{"ACCOUNTNUM", account},
                                {"SHRTNAME", "A12"},
                                {"TNAME", "Alder & Sons"},
                                {"CURRENTBAL", "100"},
                                {"LIMIT", "1000"}}});
        // The back office's rows on the account: a credit owing 30 and an invoice owing 40.
        append("INVHEAD.DBF",
               {{{"NUMBER", "7"}, {"CUSTOMER", account}, {"TR_TYPE", "PCR"}, {"OWING", "30"}},
                {{"NUMBER", "8"}, {"CUSTOMER", account}, {"TR_TYPE", "INV"}, {"OWING", "40"}}});
        // The indexes built by the server over the rows as stored.
        ASSERT_TRUE(other("REINDEX").last().startsWith("STAT|OK"));
        ASSERT_TRUE(startDriver(Now));
    }

    using Fields = std::vector<std::pair<const char *, std::string>>;
    void append(const QString &file, const std::vector<Fields> &rows)
    {
        dbf::DbfTable t;
        t.open(QFile::encodeName(data + '/' + file).toStdString());
        for (const auto &row : rows) {
            t.append();
            for (const auto &[field, value] : row)
                t.setText(field, value);
            t.post();
        }
        t.close();
    }

    // The rows of a table that hold something in field, each as the fields named, a line each.
    std::string booked(const QString &file, const QString &field, const QStringList &fields,
                       bool sorted = false)
    {
        QStringList out;
        for (const auto &row : readDbfRows(data + '/' + file)) {
            if (row.value(field).trimmed().isEmpty())
                continue;
            QStringList values;
            for (const QString &f : fields)
                values << row.value(f);
            out << values.join('|');
        }
        if (sorted)
            out.sort();
        return out.join('\n').toStdString();
    }
    static std::string lines(const QStringList &rows) { return rows.join('\n').toStdString(); }

    // What the verification of a general table's indexes found wrong; empty when they are sound.
    std::string indexFaults(const std::string &file)
    {
        for (const TableIndexes &t : GeneralIndexes()) {
            if (t.table != file)
                continue;
            dbf::NtxTable table;
            table.open(QFile::encodeName(data + '/' + QString::fromStdString(file)).toStdString());
            std::vector<std::string> ntx;
            for (const IndexDef &i : t.indexes)
                ntx.push_back(QFile::encodeName(data + '/' + QString::fromStdString(i.file)).toStdString());
            table.attach(ntx);
            std::string faults;
            for (const std::string &fault : table.verify())
                faults += fault + '\n';
            return faults;
        }
        return "no indexes for " + file;
    }
};

TEST_P(ChargeAccount, ChargeAndPaymentBookOnTheAccountWhicheverWayItIsPadded)
{
    const QStringList sale = {
        "TPosClerk.SetClerk|7",
        "hub|SaleType=CHG",
        "line|1|CODE=APPLE|DESCR=Apples|QTY=1|LEVEL=1|Prices[0]=50.00|Prices[1]=50.00|LINETOT=50.00",
        "TSell.LineCount=1",
        "TPosDebtors.SetAccount|A12",
        "TPosMoney.SetSaleTotal|50.00",
        "TPosMoney.SetAmount|CHARGE|50.00",
    };
    for (const QString &line : sale)
        ASSERT_FALSE(result(line).startsWith('!')) << line.toStdString();
    const QStringList charged = run("TCalc.FinaliseSale|1");
    ASSERT_EQ(charged.last().toStdString(), "= Booked") << charged.join('\n').toStdString();

    // The charge used up the credit; the new invoice, on the account as the till writes it, owes
    // the rest.
    const QString stored = QString::fromLatin1(GetParam().read);
    const QString tills = QStringLiteral("             A12");
    EXPECT_EQ(booked("INVHEAD.DBF", "NUMBER", {"NUMBER", "CUSTOMER", "TR_TYPE", "INVTOTAL", "OWING"}),
              lines({"7|" + stored + "|PCR||0.00", "8|" + stored + "|INV||40.00",
                     "1|" + tills + "|INV|50.00|20.00"}));
    EXPECT_EQ(booked("INVLINE.DBF", "INVNUM", {"INVNUM", "ITEMCODE", "QTY"}), "1|APPLE|1.000");
    EXPECT_EQ(booked("DEBTORS.DBF", "ACCOUNTNUM", {"ACCOUNTNUM", "CURRENTBAL", "LST_PU_AMT"}),
              lines({stored + "|150.00|50.00"}));

    // A payment of 60.00 pays off both open invoices.
    for (const QString &line : QStringList{"TPosDebtors.SetAccount|A12", "TPosMoney.SetCash|60.00"})
        ASSERT_FALSE(result(line).startsWith('!')) << line.toStdString();
    const QStringList paid = run("TCalc.FinaliseDebtorPayment|60.00|1");
    ASSERT_EQ(paid.last().toStdString(), "= Booked") << paid.join('\n').toStdString();
    EXPECT_EQ(booked("INVHEAD.DBF", "TR_TYPE", {"NUMBER", "TR_TYPE", "OWING"}),
              "7|PCR|0.00\n8|INV|0.00\n1|INV|0.00\n0|PAY|0.00");
    EXPECT_EQ(booked("DEBTORS.DBF", "ACCOUNTNUM", {"ACCOUNTNUM", "CURRENTBAL"}), lines({stored + "|90.00"}));
    EXPECT_EQ(booked("ARPAYLOG.DBF", "CUSTOMER", {"CUSTOMER", "INVNUMBER", "AMOUNT", "TOTALPAY"}, true),
              lines({tills + "|1|20.00|60.00", tills + "|8|40.00|60.00", tills + "|PAYMENT||60.00"}));
    for (const char *file : {"DEBTORS.DBF", "INVHEAD.DBF", "INVLINE.DBF", "ARPAYLOG.DBF"})
        EXPECT_EQ(indexFaults(file), "") << file;
}

const StoredForm storedForms[] = {
    {"PaddedOnTheLeft", "             A12", "             A12"},
    {"PaddedOnTheRight", "A12             ", "A12"},
};

INSTANTIATE_TEST_SUITE_P(Forms, ChargeAccount, ::testing::ValuesIn(storedForms),
                         [](const auto &row) { return std::string(row.param.name); });

} // namespace
