/*
 * Asks for the store number in a modal text box, converting between Cp1252 bytes and Unicode both
 * ways.
 */
#include "server/ui/SrvDMPrompts.h"

#include "core/base/Cp1252.h"

#include <QInputDialog>

namespace norvik {

std::optional<QByteArray> AskDefaultStore(const QByteArray &proposed)
{
    bool ok = false;
    const QString answer = QInputDialog::getText(nullptr, QStringLiteral("Enter Default Store Number"),
                                                 QStringLiteral("Is this the correct default store number?"),
                                                 QLineEdit::Normal, Cp1252::toUnicode(proposed), &ok);
    // Only Cancel gives nullopt; OK on an emptied box still returns a value.
    if (!ok)
        return std::nullopt;
    return Cp1252::fromUnicode(answer);
}

} // namespace norvik
