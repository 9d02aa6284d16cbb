#pragma once

namespace norvik {

class TillModules;

// Builds the back office on the till's modules, last, once they are built: the back-office seams
// that the screen forms look up (BackOfficeSeams, owned by the modules) are attached and filled
// with the back-office forms there are. Again does nothing new. Both the client and the review
// pictures install it so; main thread.
void InstallBackOffice(TillModules &Modules);

} // namespace norvik
