/*
 * Carries out the start screen's buttons and its idle lock, using the screen for prompts and
 * display and the modules for settings, clerk and sale. It keeps no state of its own beyond the
 * two references. Main prepares the sale, runs the sales form through the screen's hooks and
 * brings the start screen back. Setup and Utilities go through AsManager, which makes a manager
 * the current clerk for the length of one action. Hooks and menus that are not set are skipped.
 */
#include "StartScreenActions.h"

#include "TfSplash.h"
#include "TfWelcome.h"
#include "core/base/Prompter.h"
#include "till/app/TillModules.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavDataSQL.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/AppTerminating.h"
#include "till/foundation/base/HubSettings.h"
#include "till/foundation/base/SaleState.h"
#include "till/foundation/base/SettingKeys.h"
#include "till/foundation/base/TillClock.h"
#include "till/foundation/base/TillLog.h"
#include "till/foundation/base/TillPaths.h"
#include "till/sale/menus/KavMenu.h"
#include "till/sale/modules/SaleModules.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/values/RightGate.h"
#include "till/screen/prompts/KeyBoard.h"
#include "till/screen/prompts/KeyboardPrompter.h"
#include "till/screen/prompts/ScannerPort.h"
#include "till/screen/sales/BackOfficeSeams.h"

#include <QTimer>

namespace norvik {

TStartScreenActions::TStartScreenActions(TfWelcome &Screen, TillModules &Modules)
    : m_screen(Screen), m_modules(Modules)
{
}

bool TStartScreenActions::BeepOn() const
{
    return m_modules.Foundation().Settings().readBool(Setting::Beep);
}

// An empty string stands for a data module that is not there.
QString TStartScreenActions::PizzaNo() const
{
    TDM *dm = m_modules.Foundation().Data().DataModule();
    return dm ? dm->GetPizzaNumber() : QString();
}

void TStartScreenActions::FitKeyBoard(TfKeyBoard &Board) const
{
    FoundationModules &f = m_modules.Foundation();
    Board.SetTill(m_screen, f.Ini(), f.Store(), f.Settings());
    Board.SetScannerOpener(OpenScannerPort);
}

TillClock &TStartScreenActions::Clock() const
{
    return m_modules.Foundation().Clock();
}

// Can come back empty. AsManager then gives up, while Reports passes the value on as it is.
QString TStartScreenActions::ClerkId()
{
    return m_screen.OwnKeys().clerkNumber(QString(), true, QStringLiteral("Enter Clerk ID")).trimmed();
}

// The order matters: the terminal number is checked before anything of the sale is touched, the
// devices are opened before the item cache is updated, and the start screen is hidden only once
// that update is through.
void TStartScreenActions::Main()
{
    m_screen.PlayBeep(0);
    FoundationModules &foundation = m_modules.Foundation();
    SaleModules &sale = m_modules.Sale();
    foundation.Ini().ClearCache();
    // Text that is not a number also counts as 0 and is refused; " 03 " passes as 3.
    if (foundation.Paths().TermID.trimmed().toInt() == 0) {
        m_screen.MessageOk(QStringLiteral("Terminal number needs to be something other than 0 for it to be "
                                          "considered operative."),
                           QStringLiteral("Terminal Number Error"));
        return;
    }
    QStringList areaNames;
    for (int n = 1; n <= 5; ++n)
        areaNames << foundation.Store().GetAreaName(n);
    sale.State().SetTableAreaNames(areaNames);
    sale.Clerk().SetClerk(QString());
    if (TPosMenu *menus = sale.Menus())
        menus->UpdateLocalMenuTable();
    // A reference to the screen's own set of hooks, not a copy; each one may be empty and is
    // tested before its call.
    const TfWelcome::SalesScreen &screen = m_screen.m_salesScreen;
    if (screen.resetSale)
        screen.resetSale();
    if (screen.openDevices)
        screen.openDevices();
    TfSplash *splash = m_screen.Splash();
    // Shared by the normal end and the exception path, so that both close the devices and show the
    // start screen again.
    auto closeAndShow = [this, &screen] {
        if (screen.closeDevices)
            screen.closeDevices();
        m_screen.show();
    };
    try {
        // Synchronise Data.
        if (splash) {
            splash->SetTitle(QStringLiteral("Update data from server"));
            splash->show();
            m_screen.YieldFor(0);
        }
        if (TDMS *cache = foundation.Data().ItemCache())
            cache->Init(false);
        if (splash)
            splash->hide();
        m_screen.hide();
        // Must not return before the sales form is finished, because the devices are closed
        // straight afterwards.
        if (screen.run)
            screen.run();
    } catch (...) {
        // The exception may come from the cache update, while the splash is still up.
        if (splash)
            splash->hide();
        closeAndShow();
        throw;
    }
    closeAndShow();
}

// Ends without running the action when the ID is blank, unknown, or not a manager's. A blank ID
// leaves the current clerk untouched; from there on the Restore object puts the earlier clerk back
// on every way out, exceptions included.
void TStartScreenActions::AsManager(const QString &What, const std::function<void()> &action)
{
    const QString code = ClerkId();
    if (code.isEmpty())
        return;
    TPosClerk &clerk = m_modules.Sale().Clerk();
    // The clerk before is current again afterwards, whatever happens.
    struct Restore {
        // The first member refers to the live clerk, the second is a copy taken before SetClerk.
        // Whatever the action changes in the clerk is therefore overwritten at the end, and the
        // log gets the earlier name back.
        TPosClerk &clerk;
        TPosClerk saved;
        ~Restore()
        {
            clerk = saved;
            SetLogClerkName(clerk.Name.trimmed());
        }
    } restore{clerk, clerk};
    try {
        clerk.SetClerk(code);
    } catch (const EClerk &) {
        m_screen.MessageOk(QStringLiteral("The requested clerk does not exist."),
                           QStringLiteral("Invalid Clerk"));
        return;
    }
    if (clerk.Number.trimmed().isEmpty())
        return;
    if (!clerk.Has(TClerkRight::Manager)) {
        m_screen.MessageOk(ManagerOnlyText(What), QStringLiteral("Contact Store Manager"));
        return;
    }
    action();
}

void TStartScreenActions::Setup()
{
    m_screen.PlayBeep(0);
    AsManager(QStringLiteral("Setup / Options"), [this] {
        // Done only once a manager is accepted; Utilities clears the cache before it asks for the
        // ID.
        m_modules.Foundation().Ini().ClearCache();
        if (m_screen.m_setupHost)
            m_screen.m_setupHost();
    });
}

void TStartScreenActions::Utilities()
{
    m_screen.PlayBeep(0);
    m_modules.Foundation().Ini().ClearCache();
    AsManager(QStringLiteral("Utilities"), [this] {
        if (m_screen.m_utilitiesMenu)
            m_screen.m_utilitiesMenu();
    });
}

void TStartScreenActions::Reports()
{
    m_screen.PlayBeep(0);
    m_modules.Foundation().Ini().ClearCache();
    const BackOfficeSeams *seams = OfficeSeamsOf(m_modules);
    // Tested before the prompt, so that nobody is asked for an ID when there is no menu to open.
    // The ID is not checked for the Manager right here.
    if (!seams || !seams->ReportsMenu)
        return;
    seams->ReportsMenu(ClerkId());
}

void TStartScreenActions::Supplies()
{
    m_screen.PlayBeep(0);
    m_modules.Foundation().Ini().ClearCache();
    if (const BackOfficeSeams *seams = OfficeSeamsOf(m_modules); seams && seams->SuppliesForm)
        seams->SuppliesForm();
}

void TStartScreenActions::LockTick()
{
    const int timeout = m_modules.Foundation().Ini().GetOptionInt(9);
    // Zero or less turns the lock off. The timer keeps running, so a timeout set later is picked
    // up by a following tick.
    if (timeout <= 0)
        return;
    QTimer *timer = m_screen.LogonTimer;
    // Stopped while the keypad may be open, so that a further tick cannot start a second lock on
    // top of it.
    timer->stop();
    // Whole minutes count: with a timeout of 5, 299999 ms without input do not lock and 300000 ms
    // do. The loop also ends when the program is terminating, which would otherwise wait for a
    // manager.
    if ((Clock().Ticks() - m_screen.LastInput()) / 60000 >= timeout) {
        // The keypad's title says the till is locked and whose ID opens it; any other ID is told so.
        while (!ApplicationTerminating()) {
            const QString code = m_screen.OwnKeys()
                                     .clerkNumber(QString(), true, QLatin1String(TfWelcome::LockedTitle))
                                     .trimmed();
            if (!code.isEmpty() && m_modules.Sale().Clerk().IsManagerCode(code))
                break;
            if (m_screen.m_salesScreen.statusMessage)
                m_screen.m_salesScreen.statusMessage(TStatMsg::msPassword);
            // A blank entry just brings the keypad back; only a wrong ID gets the explanation.
            if (!code.isEmpty())
                m_screen.MessageOk(QStringLiteral("The till locked after %1 minutes without input.\r\n"
                                                  "Only a manager's ID opens it.")
                                       .arg(timeout),
                                   QStringLiteral("Till Locked"));
        }
        // Restarts the idle count; without it the next tick would find the old input time and lock
        // again at once.
        m_screen.NoteInput();
    }
    timer->start();
}

} // namespace norvik
