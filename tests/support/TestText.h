#pragma once

// Request and reply texts in tests: "|" written for the broken bar, and reply blocks cut into lines.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

namespace norvik::test {

// The text with the broken bar (0xA6) for every "|": bar("TABLE|101|ALL").
QByteArray bar(const char *text);
QByteArray bar(const QByteArray &text);
// The other way round, for showing a line: "|" for every broken bar.
QString piped(const QByteArray &line);

// A block's lines as the server cuts them: at CR LF, lone LF or lone CR; a final break adds no line.
QList<QByteArray> splitLines(QByteArrayView text);

} // namespace norvik::test
