#include "MediaChange.h"

#include "core/Exceptions.h"
#include "till/backoffice/data/TableCursor.h"
#include "till/foundation/KavData.h"
#include "till/foundation/TillLog.h"
#include "till/foundation/TillUi.h"
#include "till/sale/KavCalcs.h"
#include "till/sale/KavClerk.h"
#include "till/sale/TenderCatalogue.h"

#include <stdexcept>

namespace norvik {

namespace {
const char *const TenderFields[MediaChange::TenderCount] = {"CASH_AMT",   "CHQ_AMT",    "VOUCH_AMT",  "FS_AMT",
                                                      "CCARD1_AMT", "CCARD2_AMT", "CCARD3_AMT", "CCARD4_AMT",
                                                      "CCARD5_AMT", "CCARD6_AMT"};
const Currency HalfCent = Currency::fromRaw(50);

Currency fieldValue(const TTableCursor &Header, const QString &Field)
{
    Currency c;
    const QString text = Header.Field(Field).trimmed();
    return !text.isEmpty() && Currency::tryParse(text.toStdString(), c) ? c : Currency();
}

Currency abs(Currency c)
{
    return c < Currency() ? -c : c;
}
} // namespace

MediaChange::MediaChange(TDM &Dm, TCalc &Calc, TPosClerk &Clerk, TillUi &Ui, std::function<bool(bool)> Gate)
    : m_dm(Dm), m_calc(Calc), m_clerk(Clerk), m_ui(Ui), m_gate(std::move(Gate))
{
}

QStringList MediaChange::Tenders(const QStringList &CardNames)
{
    QStringList out{QStringLiteral("Cash"), QStringLiteral("Cheque"), QStringLiteral("Voucher"),
                    QStringLiteral("FS Dollars")};
    for (int n = 1; n <= 6; ++n) {
        const QString name = CardNames.value(n - 1).trimmed();
        out << (name.isEmpty() ? QStringLiteral("C/Card %1").arg(n) : name);
    }
    return out;
}

QString MediaChange::FieldOf(int Index)
{
    return Index >= 0 && Index < TenderCount ? QLatin1String(TenderFields[Index]) : QString();
}

std::optional<Currency> MediaChange::ParseAmount(const QString &Text)
{
    QString t = Text.trimmed();
    while (t.startsWith(u'$') || t.startsWith(u'-'))
        t.remove(0, 1);
    Currency c;
    if (t.isEmpty() || !Currency::tryParse(t.toStdString(), c))
        return std::nullopt;
    c = c.roundTo(Currency::fromRaw(1), Rounding::HalfAwayFromZero);
    if (c.isZero())
        return std::nullopt;
    return c;
}

QString MediaChange::AmountText(const QString &Typed)
{
    QString t = Typed.trimmed();
    if (t.startsWith(u'$'))
        t.remove(0, 1);
    Currency c;
    if (t.isEmpty())
        t = QStringLiteral("0");
    if (!Currency::tryParse(t.toStdString(), c))
        c = Currency();
    return QStringLiteral("$") + QString::fromStdString(c.toFixed(2));
}

bool MediaChange::refused(TTableCursor &Header, int Index, Currency Amount, bool Refund)
{
    const QString field = FieldOf(Index);
    if (field.isEmpty()) {
        m_ui.MessageOk(QStringLiteral("Unknown Media Type - Journal / Move Money"), QStringLiteral("Program Bug"));
        return true;
    }
    const Currency value = fieldValue(Header, field);
    if (!Refund)
        return Amount < Currency() && abs(Amount) - HalfCent > value;
    return Amount > Currency() && Amount - HalfCent > abs(value);
}

void MediaChange::book(int Index, Currency Amount)
{
    TCalc *c = &m_calc;
    std::vector<std::function<void(Currency)>> steps;
    if (Index == 0) {
        steps = {[c](Currency a) { c->AddCashSale(a); }, [c](Currency a) { c->AddCashInDrawer(a); }};
    } else {
        // The tender's rows one booking each (a card's "Credit Cards" and its own row), so that a
        // refused second row leaves only bookings that are taken back.
        static const char *const keys[] = {"CHEQUE", "VOUCHER", "SHOPPER"};
        const TenderEntry *tender = Index <= 3 ? TenderCatalogue::ByKey(QLatin1String(keys[Index - 1]))
                                               : TenderCatalogue::ByCard(Index - 3);
        if (!tender)
            throw std::logic_error("No tender for media index " + std::to_string(Index));
        TenderEntry drawer = *tender, own = *tender;
        drawer.Own = TrSumEntry{};
        own.Drawer = TrSumEntry{};
        for (const TenderEntry &row : {drawer, own})
            if (row.Drawer.categ || row.Own.categ)
                steps.push_back([c, row](Currency a) { c->AddTender(row, a); });
    }
    for (const auto &step : steps) {
        step(Amount);
        m_done.emplace_back(step, Amount);
    }
}

void MediaChange::undo()
{
    for (auto it = m_done.rbegin(); it != m_done.rend(); ++it) {
        try {
            it->first(-it->second);
        } catch (const std::exception &e) {
            TillLog(QStringLiteral("Media change - a booking could not be taken back: ") +
                    QString::fromLocal8Bit(e.what()));
        }
    }
    m_done.clear();
}

bool MediaChange::apply(TTableCursor &Header, int Index, Currency Amount, bool Refund)
{
    if (refused(Header, Index, Amount, Refund))
        return false;
    const QString field = FieldOf(Index);
    book(Index, Amount);
    Header.SetField(field, QString::fromStdString((fieldValue(Header, field) + Amount).toFixed(2)));
    return true;
}

bool MediaChange::ApplyMedia(TTableCursor &Header, int Index, Currency Amount)
{
    return apply(Header, Index, Amount, false);
}

bool MediaChange::ApplyRefundMedia(TTableCursor &Header, int Index, Currency Amount)
{
    return apply(Header, Index, Amount, true);
}

MediaChange::Outcome MediaChange::Move(TTableCursor &Header, int From, int To, const QString &AmountText)
{
    if (From < 0 || To < 0)
        return Outcome::Nothing;
    const std::optional<Currency> parsed = ParseAmount(AmountText);
    if (!parsed)
        return Outcome::Nothing;
    const Currency amount = *parsed;
    const bool refund = fieldValue(Header, QStringLiteral("INVTOTAL")) < Currency();
    const Currency out = refund ? amount : -amount;
    if (refused(Header, From, out, refund) || refused(Header, To, -out, refund))
        return Outcome::Refused;
    if (m_gate && !m_gate(m_clerk.IsManager()))
        return Outcome::GateRefused;

    QString memoNumber;
    try {
        memoNumber = m_dm.GetTransactionNumber();
    } catch (const SilentAbort &) {
    }
    if (memoNumber.trimmed().isEmpty()) {
        m_ui.MessageOk(QLatin1String(NoNumberText), QLatin1String(Caption));
        return Outcome::NoNumber;
    }

    const QString number = Header.Field(QStringLiteral("NUMBER")).trimmed();
    QString failure;
    m_done.clear();
    m_calc.WithTrSum(QStringLiteral("Journal.CM_MoveClick"), [&] {
        try {
            Header.Edit();
            apply(Header, From, out, refund);
            apply(Header, To, -out, refund);
            m_calc.AddMediaChange(amount);
            m_done.emplace_back([c = &m_calc](Currency a) { c->AddMediaChange(a); }, amount);
            if (!Header.Post())
                throw std::runtime_error(TTableCursor::InUseText);
            m_done.clear();
        } catch (const std::exception &e) {
            failure = QString::fromLocal8Bit(e.what());
            undo();
            Header.Cancel();
        }
    });
    if (!failure.isEmpty()) {
        m_ui.MessageOk(QStringLiteral("The media change could not be booked: ") + failure, QLatin1String(Caption));
        return Outcome::Failed;
    }

    const QString text = QString::fromStdString(amount.toFixed(2));
    const QString fromName = TenderNames.value(From);
    const QString toName = TenderNames.value(To);
    try {
        m_calc.AddMemoHead((QStringLiteral("MEDIA ") + fromName + u'>' + toName + u' ' + text).left(50),
                           QString(number).remove(u' '), memoNumber);
    } catch (const std::exception &e) {
        TillLog(QStringLiteral("Media change - the memo header was not written: ") + QString::fromLocal8Bit(e.what()));
    }
    TillLog(QStringLiteral("Media change %1 %2 -> %3 %4 by %5")
                .arg(number, fromName, toName, text, m_clerk.GetClerkNumber().trimmed()));
    // The memo's writer closes the headers after its append; the journal keeps browsing them.
    if (!Header.DataSet().Active())
        Header.DataSet().Open();
    Header.Refresh();
    return Outcome::Moved;
}

} // namespace norvik
