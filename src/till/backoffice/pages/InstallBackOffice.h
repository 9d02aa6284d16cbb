#pragma once

#include "till/backoffice/toolkit/BackOfficeModule.h"

#include <memory>

namespace norvik {

class TillModules;
class TillShell;

// Builds the back office on the till's modules, last, once they are built: the back-office seams
// that the screen forms read (TillModules::OfficeSeams) are filled with the back-office forms there
// are and the setup pages registered. Again does nothing new. The review pictures install it so;
// main thread.
void InstallBackOffice(TillModules &Modules);
// The back office as the client installs it when its modules are built (ClientStart): over
// Modules and for the start screen of Shell (its Setup / Options, Utilities, Reports and Supplies,
// with the shell's print preview form and progress window); the shell outlives the modules.
void InstallStartScreenBackOffice(TillModules &Modules, TillShell &Shell);

} // namespace norvik
