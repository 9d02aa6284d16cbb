#include "SalesExport.h"

#include <QRegularExpression>
#include <algorithm>
#include <cstring>

namespace norvik::SalesExport {

namespace {

const QByteArray Eol = "\r\n";

Currency hundredfold(Currency v)
{
    return Currency::fromRaw(v.raw() * 100);
}

QByteArray trimmed(const QByteArray &text)
{
    return text.trimmed();
}

} // namespace

QDate BusinessDate(const QDateTime &Now)
{
    return Now.time() < QTime(5, 0) ? Now.date().addDays(-1) : Now.date();
}

QByteArray Field(Currency Value, int Width)
{
    const QByteArray text = QByteArray::fromStdString(Value.toPlain());
    return text.size() >= Width ? text : QByteArray(Width - text.size(), '0') + text;
}

QByteArray Header(const QDateTime &Now)
{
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
    QByteArray line = trimmed(Categ).rightJustified(2, '0') + trimmed(Numbr).rightJustified(5, '0') +
                      Field(hundredfold(Value), 10) + Field(hundredfold(Qty), 6);
    if (trimmed(Categ) == "1" || trimmed(Categ) == "8")
        line += Field(hundredfold(Tax), 10);
    return line + Eol;
}

QByteArray ItemLine(const QByteArray &PluNum, Currency Value, Currency Qty)
{
    QByteArray line;
    AppendItemLine(line, PluNum, Value, Qty);
    return line;
}

namespace {

// Field(Value, Width) written at To; past its end.
char *exportField(char *To, Currency Value, int Width)
{
    char text[Currency::PlainSize];
    const int n = Value.toPlain(text);
    for (int i = n; i < Width; ++i)
        *To++ = '0';
    std::memcpy(To, text, std::size_t(n));
    return To + n;
}

} // namespace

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
    for (qsizetype i = plu.size(); i < 19; ++i)
        *to++ = ' ';
    std::memcpy(to, plu.data(), std::size_t(plu.size()));
    to = exportField(to + plu.size(), hundredfold(Value), 10);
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

QString WorkingName(const QString &StoreNumber)
{
    return QStringLiteral("temp") + StoreNumber.trimmed() + QStringLiteral(".ecr");
}

bool ValidStoreId(const QString &StoreId)
{
    static const QRegularExpression valid(QStringLiteral("^[0-9A-Za-z_-]{3}$"));
    return valid.match(StoreId).hasMatch();
}

} // namespace norvik::SalesExport
