#include "StoredText.h"

#include "core/base/Cp1252.h"
#include "till/foundation/base/TillUi.h"

namespace norvik {

bool StoredText::AllowedChar(QChar Ch, Breaks LineBreaks)
{
    const char16_t c = Ch.unicode();
    if (c == u'\r' || c == u'\n')
        return LineBreaks == Breaks::Kept;
    if (c < 0x20 || c == 0x7F || c == 0xA6)
        return false;
    // The five bytes CP1252 leaves unassigned read as these C1 controls: no character of the page.
    if (c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D)
        return false;
    return Cp1252::unicodeToByte(c) >= 0;
}

bool StoredText::Allowed(const QString &Text, Breaks LineBreaks)
{
    for (QChar ch : Text) {
        if (!AllowedChar(ch, LineBreaks))
            return false;
    }
    return true;
}

QString StoredText::Prompted(TillUi &Ui, const QString &Original, const Ask &Prompt, Breaks LineBreaks)
{
    QString shown = Original;
    for (;;) {
        const QString answer = Prompt(shown);
        if (Allowed(answer, LineBreaks))
            return answer;
        // Cancelled (or given back unchanged) on a refused text: the stored text stays.
        if (answer == shown)
            return Original;
        Ui.MessageOk(QString::fromUtf8(RefusedText), QString::fromUtf8(RefusedCaption));
        shown = answer;
    }
}

QString StoredText::PromptText(TillUi &Ui, const QString &Original, int Len, const QString &Title,
                               Breaks LineBreaks)
{
    return Prompted(
        Ui, Original, [&](const QString &Shown) { return Ui.KeyBoardText(Shown, Len, Title); }, LineBreaks);
}

} // namespace norvik
