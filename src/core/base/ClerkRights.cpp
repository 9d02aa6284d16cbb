/*
 * Looks up option rights, checks and pads clerk codes, and lengthens rights strings stored by
 * older versions. Each upgrade goes by the string's length, one step at a time, so the order of
 * the steps matters.
 */
#include "ClerkRights.h"

#include <stdexcept>

namespace norvik::ClerkRights {

const OptionRight &Option(TClerkRight Right)
{
    if (Right == TClerkRight::Confirm)
        throw std::invalid_argument("Confirm is no stored option right");
    // Confirm is 0 in the enum, so Training (1) lands on entry 0.
    return Options[std::size_t(Right) - 1];
}

bool IsCode(QByteArrayView Code)
{
    if (Code.isEmpty() || Code.size() > 5 || Code.front() == '0')
        return false;
    for (const char c : Code)
        if (c < '0' || c > '9')
            return false;
    return true;
}

QString PaddedCode(const QString &Code)
{
    return Code.trimmed().left(5).rightJustified(5, u' ');
}

QString Key(const QString &Store, const QString &Code)
{
    return Store + PaddedCode(Code);
}

QString UpgradeReports(const QString &Text)
{
    if (Text.isEmpty())
        return QString(ReportCount, u'0');
    QString t = Text;
    if (t.size() < 8)
        t = QString::fromLatin1(OlderReports);
    if (t.size() < 9)
        t += u'1';
    if (t.size() < 10)
        t += u'1';
    // The new position goes in as the seventh, moving the later ones up. From 8 characters the
    // lengths run 9, 10, 11, 13, 14.
    if (t.size() <= 10)
        t.insert(6, u'1');
    if (t.size() < 13)
        t += QStringLiteral("00");
    if (t.size() < 14)
        t += u'0';
    return t;
}

QString UpgradeOptions(const QString &Text, bool AllowPriceLevelChange)
{
    if (Text.isEmpty())
        return QString(OptionCount, u'0');
    QString t = Text;
    if (t.size() < 15)
        t = QString::fromLatin1(OlderOptions);
    if (t.size() < 16)
        t += u'0';
    // Inserted as position 10, before the appends below count on the final order.
    if (t.size() < 17)
        t.insert(9, u'1');
    if (t.size() < 18)
        t += AllowPriceLevelChange ? u'1' : u'0';
    if (t.size() < 19)
        t += u'1';
    if (t.size() < 20)
        t += u'0';
    return t;
}

} // namespace norvik::ClerkRights
