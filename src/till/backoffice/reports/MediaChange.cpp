#include "MediaChange.h"

#include "core/base/Exceptions.h"
#include "till/backoffice/data/cursor/TableCursor.h"
#include "till/foundation/KavData.h"
#include "till/foundation/TenderCatalogue.h"
#include "till/foundation/base/TillLog.h"
#include "till/foundation/base/TillUi.h"
#include "till/sale/journal/BookingWriter.h"
#include "till/sale/journal/KavCalcs.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/values/RightGate.h"
#include "till/sale/journal/SaleFinalise.h"

#include <stdexcept>

namespace norvik {

namespace {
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

MediaChange::MediaChange(TDM &Dm, TCalc &Calc, TPosClerk &Clerk, TillUi &Ui, const TRightGate &Gate)
    : m_dm(Dm), m_calc(Calc), m_clerk(Clerk), m_ui(Ui), m_gate(Gate)
{
}

QStringList MediaChange::Tenders(const QStringList &CardNames)
{
    QStringList out;
    for (const TenderEntry *e : TenderCatalogue::InMediaOrder())
        out << e->HeadName(CardNames);
    return out;
}

const TenderEntry *MediaChange::TenderAt(int Index)
{
    const std::vector<const TenderEntry *> tenders = TenderCatalogue::InMediaOrder();
    return Index >= 0 && Index < int(tenders.size()) ? tenders[size_t(Index)] : nullptr;
}

QString MediaChange::FieldOf(int Index)
{
    const TenderEntry *tender = TenderAt(Index);
    return tender ? QLatin1String(tender->HeadAmount) : QString();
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
    // One row per booking, so that a refused later row leaves only bookings that are taken back.
    std::vector<std::function<void(TCalc &, Currency)>> done;
    try {
        for (const auto &b : SaleFinaliser::MediaBookings(*TenderAt(Index))) {
            b(m_calc, Amount);
            done.push_back(b);
        }
    } catch (const BookingError &) {
        for (auto it = done.rbegin(); it != done.rend(); ++it) {
            try {
                (*it)(m_calc, -Amount);
            } catch (const std::exception &e) {
                TillLog(QStringLiteral("Media change - a booking could not be taken back: ") +
                        QString::fromLocal8Bit(e.what()));
            }
        }
        throw;
    }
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
    if (!m_gate.Allow(&m_clerk, TClerkRight::Manager, TAsk::HolderEachTime))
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
    const QString text = QString::fromStdString(amount.toFixed(2));
    const QString fromName = TenderNames.value(From);
    const QString toName = TenderNames.value(To);
    SaleFinaliser::MediaMove move;
    move.Number = number;
    move.HeadRow = Header.RecNo();
    move.From = TenderAt(From);
    move.To = TenderAt(To);
    move.Out = out;
    move.Amount = amount;
    move.Memo = memoNumber;
    move.Comment = (QStringLiteral("MEDIA ") + fromName + u'>' + toName + u' ' + text).left(50);
    move.LogLine = QStringLiteral("Media change %1 %2 -> %3 %4 by %5")
                       .arg(number, fromName, toName, text, m_clerk.GetClerkNumber().trimmed());
    // Journalled: a stop at any point is completed once by the next resume.
    const SaleFinaliser::Result result = m_calc.Finaliser().FinaliseMediaMove(move);
    if (!Header.DataSet().Active())
        Header.DataSet().Open();
    Header.Refresh();
    if (result.Answer == SaleFinaliser::Outcome::Pending)
        return Outcome::Pending;
    if (result.Answer != SaleFinaliser::Outcome::Booked) {
        m_ui.MessageOk(QStringLiteral("The media change could not be booked: ") + result.Reason,
                       QLatin1String(Caption));
        return Outcome::Failed;
    }
    return Outcome::Moved;
}

} // namespace norvik
