#pragma once

#include "TillServer.h"
#include "till/foundation/TillServices.h"

#include <QString>
#include <functional>
#include <memory>

class QObject;

namespace norvik {

class TillDataModules;
class InstanceLock;
class TPosChat;
class TillUi;
struct SaleState;

// The till's start-up without windows. The till program and the headless sale driver both run it;
// the screens only add what they show (dialogs, splash, status window, forms).
class TillStartUp {
public:
    // What the program answers; each may be left empty.
    struct Hooks {
        // Asked when the data folder or the server address is missing; false ends the start-up.
        std::function<bool(QString &dataPath)> askPaths;
        // The long-lived working forms, groups 1 to 6, and the key router after them.
        std::function<void(int group)> createFormGroup;
        std::function<void()> installKeyRouter;
        std::function<void()> startPrinters;
        std::function<void()> writeMediaFiles;
        // Right after the store opened (the sale engine resumes its pending sales there).
        std::function<void()> storeOpened;
        // The data-folder dialog of the data module: the PosSetup.dbf chosen, empty when
        // cancelled (unset counts as cancelled).
        std::function<QString()> locateDataFile;
    };

    // The state folder (--state-dir, else $NORVIK_HOME, else the default) locked for this process
    // alone. Empty with why set when another program holds it or it cannot be used.
    static QString LockStateFolder(const QString &fromCommandLine, InstanceLock &lock,
                                   const QString &programName, QString *why);

    // The data folder from Halcyon.cfg, or from askPaths when it or Server.INI's address is
    // missing (or the folder holds no PosSetup.DBF). False when askPaths is empty or said no.
    static bool ResolveDataPath(const QString &programFolder, const Hooks &hooks, QString &dataPath);

    // Sets the version text the servers are sent and seeds rand(), once the modules are built.
    static void StampVersion(TillPaths &paths);

    // Both links, children of owner, reaching services, on the ports of this run: the main one at
    // Server.INI's address. The item cache answers the main link's item notices once it is open.
    static TillLinks MakeLinks(QObject *owner, const TillServices &services);

    // Connects the main link, asking through its user side while no server answers; false when the
    // user quit there.
    static bool ConnectMain(TPosChat &link);

    // The rest of the start-up, with progress texts through the data modules' user side: the data
    // module and item cache of data, forms, store defaults with the store open and the terminal
    // id, printers and the shopper link; sale starts as a purchase. An exception ends it where it
    // happened. Asked to end meanwhile (ApplicationTerminating), it returns before the next step;
    // ended by the server's version check as the store opens (the server gone: TDM::EndedBy), it
    // throws SilentAbort with that reason.
    static void OpenData(const Hooks &hooks, TillDataModules &data, SaleState &sale);

private:
    static void ShowProgressText(TillUi &ui, const QString &text);
    static void ConnectShopperServer(const TillServices &services);
};

} // namespace norvik
