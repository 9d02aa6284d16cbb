// The rights table through the saledrv program against the real server: one driver runs every
// operation with the right held, held after the clerk's own ID, given by a manager's ID and refused,
// each question answered as it comes (the gate's own-ID and manager questions yes or no, the keypad's
// "Enter Clerk ID" a manager or a clerk without rights), and the IDs it asked for each are counted.
// The counts are the table's (RightTable.h), which the window's keypad is held to as well
// (RightGateTest): the window and saledrv ask equally often.

#include "support/SaleDriverRun.h"
#include "support/till/RightTable.h"
#include "support/till/TableProcessFixture.h"

#include <QRegularExpression>
#include <QStringList>

#include <stdexcept>

using namespace norvik;
using namespace norvik::test;
using namespace norvik::test::rights;

namespace {

// An operation as saledrv runs it: the lines it needs first, its command, and what the command
// answers when done and when refused.
struct DriverOp {
    Op op;
    QStringList before;
    const char *command;
    const char *done;
    const char *refused;
};

// A line of 2.00, sold or taken back, and the line parked.
const QString OneLine = QStringLiteral("line|1|CODE=1001|DESCR=Item A|QTY=1|LEVEL=1|Prices[0]=2.00|Prices[1]=2.00");
const QString Returned = QStringLiteral("line|1|CODE=1001|DESCR=Item A|QTY=-1|LEVEL=1|Prices[0]=2.00|Prices[1]=2.00");
const QString Parked = QStringLiteral("line|1|Suspended=true");

const DriverOp DriverOps[] = {
    {Op::ModifySale, {}, "TPosMain.ModifySale", "=", "= Refused"},
    {Op::RefundMode, {}, "TPosMain.SetRefundMode|true", "=", "= Refused"},
    {Op::CountDowns, {}, "TPosMain.EditCountDowns", "=", "= Refused"},
    {Op::DeleteOpen, {OneLine}, "TPosMain.DeleteItem|1|false", "=", "="},
    {Op::DeleteParked, {OneLine, Parked}, "TPosMain.DeleteItem|1|false", "=", "="},
    {Op::OpenDrawer, {}, "TDrawerEntries.OpenDrawer", "= true", "= Refused"},
    {Op::PayCashOut, {}, "TDrawerEntries.PayCashOut", "= true", "= Refused"},
    {Op::PayInvoice, {}, "TDrawerEntries.PayInvoice", "= true", "= Refused"},
    {Op::NewAccount, {}, "TPosDebtors.NewAccountNumber", "= NEW1", "= Refused"},
    {Op::DeleteAccount, {}, "TPosDebtors.MayDeleteAccount", "= true", "= false"},
    {Op::AccountPage, {}, "TPosDebtors.MayDeleteAccountOnPage", "= true", "= false"},
    // A charge sale to ABC (within its limit); an account over its limit on OVER.
    {Op::ChargeAccount, {OneLine}, "TPaymentChecks.ChargeAccount", "= true", "= false"},
    {Op::Override, {OneLine}, "TPaymentChecks.CheckChargeAccount", "= true", "= false"},
    // The Total's tender is left ("Cancelled") once it was asked.
    {Op::RefundTotal, {Returned}, "TCheckout.Total|true", "= Cancelled", "= Cancelled"},
    {Op::CancelRecent, {OneLine}, "TCheckout.CancelSale", "= RecentItems", "= Refused"},
    {Op::CancelSale, {OneLine, Parked}, "TCheckout.CancelSale", "= Sale", "= Refused"},
};

const DriverOp &driverOp(Op O)
{
    for (const DriverOp &d : DriverOps)
        if (d.op == O)
            return d;
    throw std::logic_error("an operation of the rights table has no saledrv command");
}

// saledrv's question for the table's way of asking an ID.
QString askedAs(const char *Way)
{
    const QLatin1String way(Way);
    if (way == QLatin1String("clerk"))
        return QStringLiteral("OnClerkPassword");
    if (way == QLatin1String("manager"))
        return QStringLiteral("OnManagerPassword");
    return QStringLiteral("Enter Clerk ID");
}

// An ID asked: the gate's own-ID or manager question, or another clerk's at the keypad.
const QRegularExpression IdAsked(QStringLiteral("^ask\\|(OnClerkPassword|OnManagerPassword|Enter Clerk ID)\\|"));

class RightGateProcess : public TableProcess {
protected:
    void SetUp() override
    {
        TableProcess::SetUp();
        if (HasFatalFailure())
            return;
        // Clerk 7 signs on (its rights set for each case); manager 8 holds every right, clerk 9 none.
        addClerkRow(data, "7", "ANN");
        for (const auto &[code, options] : {std::pair{"8", QString(ClerkRights::OptionCount, u'1')},
                                                  std::pair{"9", QString(ClerkRights::OptionCount, u'0')}}) {
            addClerkRow(data, code, code);
            setClerkOptions(data, code, options);
        }
        addDbfRows(data, "DEBTORS.DBF", {"ACCTNUM.NTX", "SHRTNME.NTX", "LONGNAME.NTX"},
                   {{{"ACCOUNTNUM", "             ABC"}, {"SHRTNAME", "ABC"}, {"TNAME", "Abc Ltd"},
                     {"LIMIT", "100"}, {"CURRENTBAL", "0"}},
                    {{"ACCOUNTNUM", "            OVER"}, {"SHRTNAME", "OVER"}, {"TNAME", "Over Ltd"},
                     {"LIMIT", "10"}, {"CURRENTBAL", "40"}}});
        // A clerk holding the right charges and overrides without the keypad (CheckCurrentClerkID
        // off), as the table has it.
        writeFile(state + "/ClientConfig.ini", "[ClerkDefaults]\r\nCheckCurrentClerkID=0\r\n");
        ASSERT_TRUE(startTill(driver, state, "2024-12-14 10:30:00", {}, {"--wait-answers"}));
    }

    // One command, each question answered for the case: IDs given unless refused, yes to every
    // question, the account the operation charges, a new account's number; the rest their defaults.
    QStringList say(const QString &command, Mode M, Op O)
    {
        const auto answer = [M, O](const QString &prompt, const QString &given) -> QString {
            const bool refused = M == Mode::Refused;
            if (prompt == u"OnClerkPassword" || prompt == u"OnManagerPassword")
                return refused ? QStringLiteral("false") : QStringLiteral("true");
            if (prompt == u"Enter Clerk ID")
                return refused ? QStringLiteral("9") : QStringLiteral("8");
            if (prompt == u"Select Debtor")
                return O == Op::Override ? QStringLiteral("OVER") : QStringLiteral("ABC");
            if (prompt == u"Enter Unique A/C Number")
                return QStringLiteral("new1");
            if (given == u"no")
                return QStringLiteral("yes");
            return given;
        };
        const QStringList lines = driverRun(driver, command, answer);
        said << lines;
        return lines;
    }

    // What the case's commands printed, for a failure's message.
    QStringList said;
};

TEST_F(RightGateProcess, AsksAsOftenAsTheWindow)
{
    for (const OpRow &row : Ops) {
        const DriverOp &d = driverOp(row.op);
        for (Mode m : Modes) {
            if (!Applies(row, m))
                continue;
            SCOPED_TRACE(CaseName(row, m));
            said.clear();
            // A new log-on for each case: the gate asks a clerk's own ID once per log-on.
            QStringList setUp = {"TPosClerk.SetClerk|7",
                                 "TPosClerk.OptionRights=" + OptionsWithout(row.right, IsHeld(row, m)),
                                 "TPosMain.ResetForNewSale", "TSell.Clear", "hub|RefundMode=false"};
            setUp += d.before;
            for (const QString &c : setUp)
                ASSERT_FALSE(say(c, Mode::Held, row.op).last().startsWith('!')) << said.join('\n').toStdString();
            if (m == Mode::Confirmed) {
                // The clerk's own ID, typed for an earlier operation of this log-on.
                ASSERT_EQ(say("TPosMain.EditCountDowns", Mode::Held, row.op).last(), "=")
                    << said.join('\n').toStdString();
            }

            const QStringList out = say(QString::fromLatin1(d.command), m, row.op);

            // As often as the window asks, and the way the table says.
            QStringList ways;
            for (const QString &id : out.filter(IdAsked))
                ways << id.section(u'|', 1, 1);
            EXPECT_EQ(ways.size(), ExpectedAsks(row, m)) << said.join('\n').toStdString();
            const QString way = askedAs(IsHeld(row, m) ? row.askedHeld : row.askedLacking);
            for (const QString &w : ways)
                EXPECT_EQ(w, way) << said.join('\n').toStdString();
            const bool done = m != Mode::Refused;
            EXPECT_EQ(out.last().toStdString(), done ? d.done : d.refused) << said.join('\n').toStdString();
            if (row.op == Op::DeleteOpen || row.op == Op::DeleteParked) {
                EXPECT_EQ(say("TSell.LineCount", m, row.op).last(), done ? "= 0" : "= 1");
            }
            if (row.op == Op::RefundTotal) {
                // Given, the Total went on to its tender; refused, it ended before.
                EXPECT_EQ(out.filter(QRegularExpression("^ask\\|Tender\\|")).size(), done ? 1 : 0)
                    << said.join('\n').toStdString();
            }
        }
    }
}

} // namespace
