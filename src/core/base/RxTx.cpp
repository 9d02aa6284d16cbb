/*
 * Holds the request and reply lines of one exchange and a reading position in the reply. Find,
 * NextLine and CurrentLine share CurrentIndex, and ParseLine hands the line there to Parser, from
 * which Field reads.
 */
#include "RxTx.h"

#include "ByteText.h"
#include "Cp1252.h"

namespace norvik {

TRxTx::TRxTx()
    : Parser(QByteArray(FieldSepText), QByteArray())
{
}

void TRxTx::Clear()
{
    RequestLines.clear();
    ReplyLines.clear();
    CurrentIndex = 0;
}

void TRxTx::AddLine(const QByteArray &text)
{
    RequestLines.append(text);
}

QByteArray TRxTx::GetValue(QByteArrayView name) const
{
    // The name is matched as a prefix, and the first hit wins: for "STAT" the line "STAT¦OK¦12"
    // gives "OK¦12".
    for (const QByteArray &line : ReplyLines) {
        if (!line.startsWith(name))
            continue;
        qsizetype bar = line.indexOf(FieldSep);
        return bar < 0 ? line : line.mid(bar + 1);
    }
    return QByteArray();
}

QByteArray TRxTx::GetStat() const
{
    return GetValue("STAT");
}

int TRxTx::Find(QByteArrayView prefix)
{
    for (int i = 0; i < ReplyLines.size(); ++i) {
        if (ReplyLines[i].startsWith(prefix)) {
            CurrentIndex = i;
            return i;
        }
    }
    return -1;
}

QByteArray TRxTx::NextLine()
{
    const int count = int(ReplyLines.size());
    // Steps on before looking, so after Clear the first reply line is reached through CurrentLine,
    // not NextLine.
    if (CurrentIndex < count)
        ++CurrentIndex;
    while (CurrentIndex < count && isBlankBytes(ReplyLines[CurrentIndex]))
        ++CurrentIndex;
    if (CurrentIndex >= count) {
        CurrentIndex = count;
        return QByteArray();
    }
    return trimBytes(ReplyLines[CurrentIndex]);
}

QByteArray TRxTx::CurrentLine()
{
    if (CurrentIndex < 0 || CurrentIndex >= ReplyLines.size())
        return QByteArray();
    QByteArray line = trimBytes(ReplyLines[CurrentIndex]);
    // May move CurrentIndex, which is why this method is not const.
    if (line.isEmpty())
        return NextLine();
    return line;
}

void TRxTx::ParseLine()
{
    Parser.Parse(CurrentLine());
}

} // namespace norvik
