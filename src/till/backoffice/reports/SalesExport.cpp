#include "SalesExport.h"

#include <QRegularExpression>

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

// Field(Value, Width) added to Out.
void appendField(QByteArray &Out, Currency Value, int Width)
{
    const std::string text = Value.toPlain();
    if (qsizetype(text.size()) < Width)
        Out.append(Width - qsizetype(text.size()), '0');
    Out.append(text.data(), qsizetype(text.size()));
}

} // namespace

void AppendItemLine(QByteArray &Out, QByteArrayView PluNum, Currency Value, Currency Qty)
{
    const QByteArrayView plu = PluNum.trimmed();
    Out += "17";
    if (plu.size() < 19)
        Out.append(19 - plu.size(), ' ');
    Out += plu;
    appendField(Out, hundredfold(Value), 10);
    appendField(Out, hundredfold(Qty), 8);
    Out += Eol;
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
