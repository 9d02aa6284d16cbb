#pragma once

#include <QByteArray>
#include <QList>

namespace norvik {

// Word wrap of document text at Width: each line breaks at the last blank within Width (the blank
// dropped); with no blank there, Width - 1 characters make the line and the text goes on from the
// next one. A rest that is not blank is the last line.
QList<QByteArray> WordWrap(QByteArray Text, int Width);

} // namespace norvik
