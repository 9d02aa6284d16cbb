#pragma once

#include "apps/saledrv/driver/SetupPageSlot.h"
#include "till/backoffice/data/ButtonEdit.h"
#include "till/backoffice/data/ClerkSetup.h"
#include "till/backoffice/data/ClubSetup.h"
#include "till/backoffice/data/DepartmentEdit.h"
#include "till/backoffice/data/HappyHourEdit.h"
#include "till/backoffice/data/cursor/ItemNotices.h"
#include "till/backoffice/data/OfferEdit.h"
#include "till/backoffice/data/PLUEdit.h"
#include "till/backoffice/data/PaymentSettings.h"
#include "till/backoffice/data/ReasonList.h"
#include "till/backoffice/data/ShopperChooser.h"
#include "till/backoffice/data/SurchargeEdit.h"
#include "till/sale/modules/CertificateData.h"
#include "till/sale/modules/ItemDetails.h"
#include "till/sale/modules/SaleLineEdits.h"

#include <memory>

namespace norvik {

// The offers page's rules, cursor and item notices; the rules go first, then an edit still open is
// cancelled and the cursor closed.
struct OfferEditSlot {
    ~OfferEditSlot()
    {
        Editor.reset();
        if (Cursor && Cursor->Active()) {
            try {
                Cursor->Cancel();
                Cursor->Close();
            } catch (...) {
            }
        }
    }
    std::unique_ptr<ItemNotices> Notices;
    std::unique_ptr<TTableCursor> Cursor;
    std::unique_ptr<TOfferEdit> Editor;
};

// The item editor and the till's pending notices (the editor goes first).
struct ItemEditSlot {
    std::unique_ptr<ItemNotices> Notices;
    std::unique_ptr<TPLUEdit> Editor;
};

// The menu editor.
struct MenuEditSlot {
    std::unique_ptr<TButtonEdit> Editor;
};

// The setup pages without a cursor of their own.
struct SetupPagesSlot {
    std::unique_ptr<TPaymentSettings> Payments;
    std::unique_ptr<TClerkSetup> Clerks;
    std::unique_ptr<TReasonList> Reasons;
    std::unique_ptr<TClubSetup> Clubs;
};

// The frequent-shopper chooser open.
struct ChooserSlot {
    std::unique_ptr<TShopperChooser> Chooser;
};

// The line edits, their questions and the item and certificate details.
struct LineEditSlot {
    std::unique_ptr<TLineEditPrompts> Prompts;
    std::unique_ptr<TLineEdits> Edits;
    std::unique_ptr<TItemDetails> Details;
    std::unique_ptr<TCertificateData> Certificate;
};

// What the driver's commands keep open over the till between commands: the back-office pages and
// editors and the line edits. DriverTill makes them when it is given the till's modules and frees
// them before the modules go, so nothing outlives the data module or the sale engine it works on.
// Main thread.
struct DriverSlots {
    SetupPageSlot<TDepartmentEdit> Departments;
    SetupPageSlot<THappyHourEdit> HappyHour;
    SetupPageSlot<TSurchargeEdit> Surcharges;
    OfferEditSlot Offers;
    ItemEditSlot ItemEdit;
    MenuEditSlot MenuEdit;
    SetupPagesSlot Pages;
    ChooserSlot Chooser;
    LineEditSlot LineEdits;
};

} // namespace norvik
