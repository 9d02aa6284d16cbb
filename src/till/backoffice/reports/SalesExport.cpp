/*
 * Formats the lines of the sales export and the names of its files, with no file access. Amounts
 * are multiplied by 100 and written as plain numbers filled on the left. The two Append functions
 * write straight into the caller's buffer: they grow it to an upper bound, fill it through a
 * pointer and cut it to the length used. SectionLine and ItemLine wrap them for a single line, and
 * the caller puts header, title, sections, items and trailer in order.
 */
#include "SalesExport.h"

#include <QRegularExpression>
#include <algorithm>
#include <cstring>

namespace norvik::SalesExport {

namespace {

const QByteArray Eol = "\r\n";

// 12.5 becomes 1250, so an amount with up to two decimals is exported without a point.
Currency hundredfold(Currency v)
{
    return Currency::fromRaw(v.raw() * 100);
}

// Text right-aligned to Width with Fill on the left (a longer text whole) at To; past its end.
char *justified(char *To, QByteArrayView Text, qsizetype Width, char Fill)
{
    for (qsizetype i = Text.size(); i < Width; ++i)
        *To++ = Fill;
    std::memcpy(To, Text.data(), std::size_t(Text.size()));
    return To + Text.size();
}

// Field(Value, Width) written at To; past its end.
char *exportField(char *To, Currency Value, int Width)
{
    char text[Currency::PlainSize];
    return justified(To, QByteArrayView(text, Value.toPlain(text)), Width, '0');
}

} // namespace

QByteArray Field(Currency Value, int Width)
{
    // Large enough for the wanted width as well as for the longest number text; cut to the real
    // length afterwards.
    QByteArray text(std::max(Width, Currency::PlainSize), Qt::Uninitialized);
    text.truncate(exportField(text.data(), Value, Width) - text.data());
    return text;
}

QDate BusinessDate(const QDateTime &Now)
{
    // A run at 04:59 belongs to the previous day, one at 05:00 to its own day.
    return Now.time() < QTime(5, 0) ? Now.date().addDays(-1) : Now.date();
}


QByteArray Header(const QDateTime &Now)
{
    // 11 fixed characters, 10 of date and time and 18 fixed ones make the 39.
    return "77010000000" + Now.toString(QStringLiteral("ddMMyyhhmm")).toLatin1() + "000000000000200000" + Eol;
}

QByteArray Title(const QDate &Business)
{
    return ("*** Sales from POS " + Business.toString(QStringLiteral("dd/MM/yyyy")).toLatin1() + " ***")
               .leftJustified(39, ' ') +
           Eol;
}


QByteArray SectionLine(const QByteArray &Categ, const QByteArray &Numbr, Currency Value, Currency Qty,
                       Currency Tax)
{
    QByteArray line;
    AppendSectionLine(line, Categ, Numbr, Value, Qty, Tax);
    return line;
}

// The views must not point into Out, because growing Out may move its memory.
void AppendSectionLine(QByteArray &Out, QByteArrayView Categ, QByteArrayView Numbr, Currency Value, Currency Qty,
                       Currency Tax)
{
    // The line written in place.
    const QByteArrayView categ = Categ.trimmed(), numbr = Numbr.trimmed();
    const bool withTax = categ == "1" || categ == "8";
    const qsizetype at = Out.size();
    Out.resize(at + std::max<qsizetype>(categ.size(), 2) + std::max<qsizetype>(numbr.size(), 5) +
               3 * Currency::PlainSize + 2);
    // Taken after the resize, for the same reason.
    char *const begin = Out.data();
    char *to = justified(begin + at, categ, 2, '0');
    to = justified(to, numbr, 5, '0');
    // Category 1, number 12, value 12.50, quantity 3 and tax 1.14 give 01, 00012, 0000001250,
    // 000300 and 0000000114.
    to = exportField(to, hundredfold(Value), 10);
    to = exportField(to, hundredfold(Qty), 6);
    if (withTax)
        to = exportField(to, hundredfold(Tax), 10);
    *to++ = '\r';
    *to++ = '\n';
    Out.truncate(to - begin);
}

QByteArray ItemLine(const QByteArray &PluNum, Currency Value, Currency Qty)
{
    QByteArray line;
    AppendItemLine(line, PluNum, Value, Qty);
    return line;
}


void AppendItemLine(QByteArray &Out, QByteArrayView PluNum, Currency Value, Currency Qty)
{
    // The line written in place: "17", the number, two fields and the line end.
    const QByteArrayView plu = PluNum.trimmed();
    const qsizetype at = Out.size();
    Out.resize(at + 2 + std::max<qsizetype>(plu.size(), 19) + 2 * Currency::PlainSize + 2);
    char *const begin = Out.data();
    char *to = begin + at;
    *to++ = '1';
    *to++ = '7';
    // The item number is filled with blanks, unlike the amounts. Number 4711 with value 2.50 and
    // quantity 1 gives 17, fifteen blanks, 4711, 0000000250 and 00000100.
    to = justified(to, plu, 19, ' ');
    to = exportField(to, hundredfold(Value), 10);
    to = exportField(to, hundredfold(Qty), 8);
    *to++ = '\r';
    *to++ = '\n';
    Out.truncate(to - begin);
}

QByteArray Trailer()
{
    return QByteArray(39, '9') + Eol;
}

QString KeptName(const QDate &Business, const QString &Number, const QString &StoreId)
{
    return u's' + Business.toString(QStringLiteral("ddMMyy")) + u'_' + Number.trimmed() + u'.' + StoreId;
}

bool IsKeptName(const QString &Name)
{
    // The number has one to five digits and no leading zero, as the report counter gives it. The
    // pattern has no path separator, and the six digits are not checked to be a date.
    static const QRegularExpression kept(QStringLiteral("^s[0-9]{6}_[1-9][0-9]{0,4}\\.[0-9A-Za-z_-]{3}$"));
    return kept.match(Name).hasMatch();
}

QString WorkingName(const QString &StoreNumber)
{
    return QStringLiteral("temp") + StoreNumber.trimmed() + QStringLiteral(".ecr");
}

bool ValidStoreId(const QString &StoreId)
{
    // The same three characters that IsKeptName expects after the point, so a store id accepted
    // here gives a kept name that is recognised later.
    static const QRegularExpression valid(QStringLiteral("^[0-9A-Za-z_-]{3}$"));
    return valid.match(StoreId).hasMatch();
}

} // namespace norvik::SalesExport
