#pragma once

namespace norvik {

class DriverTill;
class SaleDriver;
class TPosMain;

// The sale-line editor (TLineEdits: its prompts as "ask|" lines, a quick list first as one
// "event|QuickList|entry;entry;..." line, an answer "#n" picking the n-th entry), the item
// information (TItemDetails), the countdown editor's change (TPosMenu.SetCountDown), the certificate
// data (TCertificateData) and the warranty editor's search over SERIALS.DBF (TWarrantySearch).
void BindLineEdits(SaleDriver &driver, DriverTill &till, TPosMain &main);

} // namespace norvik
