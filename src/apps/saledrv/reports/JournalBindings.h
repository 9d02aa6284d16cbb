#pragma once

namespace norvik {

class DriverTill;
class SaleDriver;

// The electronic journal (TfJournal): browsing the transaction headers, go to date, lines and part
// payments, the media change through the permission gate (IDs asked as prompts) and reprints.
void BindJournal(SaleDriver &driver, DriverTill &till);

} // namespace norvik
