/*
 * Converts bar characters on copies, leaving the arguments unchanged, and cuts blocks into lines.
 */
#include "TestText.h"

namespace norvik::test {

QByteArray bar(const char *text)
{
    return bar(QByteArray(text));
}

QByteArray bar(const QByteArray &text)
{
    return QByteArray(text).replace('|', '\xA6');
}

QString piped(const QByteArray &line)
{
    return QString::fromLatin1(QByteArray(line).replace('\xA6', '|'));
}

QList<QByteArray> splitLines(QByteArrayView text)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        lines.append(text.sliced(start, i - start).toByteArray());
        // CR LF counts as one break, while other neighbouring breaks give empty lines: "A\r\n\nB"
        // becomes "A", "" and "B".
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.append(text.sliced(start).toByteArray());
    return lines;
}

} // namespace norvik::test
