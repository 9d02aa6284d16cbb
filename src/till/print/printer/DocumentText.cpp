/*
 * Cuts byte text into lines for a fixed column width, taking them off the front.
 */
#include "DocumentText.h"

namespace norvik {

QList<QByteArray> WordWrap(QByteArray Text, int Width)
{
    QList<QByteArray> lines;
    // At width 1 the branch without a blank would take 0 characters and loop for ever.
    if (Width < 2)
        Width = 2;
    while (Text.size() > Width) {
        const qsizetype blank = Text.lastIndexOf(' ', Width - 1);
        if (blank >= 0) {
            lines.append(Text.left(blank));
            Text = Text.mid(blank + 1);
        } else {
            lines.append(Text.left(Width - 1));
            Text = Text.mid(Width - 1);
        }
    }
    if (!Text.trimmed().isEmpty())
        lines.append(Text);
    return lines;
}

} // namespace norvik
