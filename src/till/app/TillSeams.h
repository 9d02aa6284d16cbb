#pragma once

#include "till/foundation/TillStartUp.h"

#include <QStringList>
#include <functional>
#include <vector>

namespace norvik {

class TDocumentHost;
class TillUi;

// What a program hands the till's modules. Required seams must be wired: building the modules
// without one fails naming it. Optional seams may stay unset: the entry they serve is then left
// out (no error, no silent failure at use).
struct TillSeams {
    // Required: the user's side (the start screen, saledrv's event printer, a test script).
    TillUi *Ui = nullptr;
    // Required: the program's server links as they stand (none before they are made); the till's
    // server service goes through them.
    std::function<TillLinks()> Links;

    // Optional: asks for a kitchen order's preparation time and answers the ready-at text
    // ("hh:nn"); unset, the dockets carry no "Ready By" line.
    std::function<QString()> ReadyWhen;
    // Optional: prints the frequent shopper's bonus receipt; unset, none is printed.
    std::function<void(const QStringList &Lines)> PrintBonusReceipt;
    // Optional: the preview host of the receipts that are no sale document (layby payment,
    // shopper deposit) as the program has it now (null: none yet); unset or null, those receipts
    // are not printed and are marked for reprint.
    std::function<TDocumentHost *()> DocumentHost;

    struct Entry {
        const char *Name;
        bool Required;
        bool Wired;
    };
    // Every seam with its name, whether it is required and whether it is wired.
    std::vector<Entry> Entries() const;
    // Throws std::runtime_error "TillModules: the seam \"X\" is not wired" for the first required
    // seam left unwired.
    void Check() const;
};

} // namespace norvik
