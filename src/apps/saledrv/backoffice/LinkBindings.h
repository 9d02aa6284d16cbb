#pragma once

namespace norvik {

class DriverTill;
class SaleDriver;

// The started till's main server link: TPosChat.AwaitPushSeated asks the server for the time on the
// link's kept connection and waits for the answer ("= true"; "= false" when the link is down or no
// answer came within a minute). The server pushes print jobs and item notices only to a kept
// connection it has seated, which a connect alone does not show; an answer on it does. Main thread.
void BindLinks(SaleDriver &driver, DriverTill &till);

} // namespace norvik
