/*
 * Cuts a stored CREATE TABLE text into its column lines by position, without parsing SQL, and
 * takes "Name=definition" entries apart at their first equals sign.
 */
#include "SchemaLines.h"

namespace norvik {

QList<QByteArray> CreateTextColumns(const QByteArray &createText)
{
    const QList<QByteArray> lines = createText.split('\n');
    QList<QByteArray> out;
    // Skips the first and last line, so a text of fewer than three lines gives an empty list.
    for (qsizetype i = 1; i + 1 < lines.size(); ++i) {
        QByteArray line = lines[i];
        while (!line.isEmpty() && (line.endsWith('\r') || line.endsWith('\n') || line.endsWith(',')))
            line.chop(1);
        out << line;
    }
    return out;
}

QByteArray ColumnEntryName(const QByteArray &entry)
{
    const qsizetype eq = entry.indexOf('=');
    return eq < 0 ? entry : entry.left(eq);
}

QByteArray ColumnEntryDefinition(const QByteArray &entry)
{
    QByteArray line = entry;
    const qsizetype eq = line.indexOf('=');
    if (eq >= 0)
        line[eq] = ' ';
    return line;
}

} // namespace norvik
