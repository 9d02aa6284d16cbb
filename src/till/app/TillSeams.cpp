/*
 * Keeps the seams in one table that the check walks, so a seam added there is checked and named
 * without further code.
 */
#include "TillSeams.h"

#include <stdexcept>
#include <string>

namespace norvik {

std::vector<TillSeams::Entry> TillSeams::Entries() const
{
    return {
        {"ui", true, Ui != nullptr},
        {"links", true, bool(Links)},
        {"kitchen ready time", false, bool(ReadyWhen)},
        {"print bonus receipt", false, bool(PrintBonusReceipt)},
        {"document host", false, bool(DocumentHost)},
    };
}

void TillSeams::Check() const
{
    // With ui and links both unset, the message names ui.
    for (const Entry &entry : Entries())
        if (entry.Required && !entry.Wired)
            throw std::runtime_error(std::string("TillModules: the seam \"") + entry.Name + "\" is not wired");
}

} // namespace norvik
