// The debtor accounts page (its four tabs), the room charge's guest dialog and the over-limit
// question of a charge sale, for review. Over a temporary data folder with a few debtors.
#include "core/Halcyon.h"
#include "dbf/DbfTable.h"
#include "dbf/NtxIndex.h"
#include "schema/TableDefs.h"
#include "till/backoffice/pages/accounts/Debtors.h"
#include "till/backoffice/data/cursor/TableCursor.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/base/DbfDataSet.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/SaleState.h"
#include "till/foundation/TillServer.h"
#include "till/foundation/base/UnattendedUi.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/customers/KavDebtor.h"
#include "ShotSite.h"
#include "till/screen/payment/RoomCharge.h"
#include "widgets/BoxPrompter.h"

#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QTabWidget>
#include <QTimer>
#include <functional>

using namespace norvik;

// Takes pictures from three separate places: the debtors page over the scratch table, the guest
// dialog through its RunModal hook, and a real modal box caught by a timer. Only the first one
// uses the debtor rows; the guests and the over-limit text are fixed here.
void shootPaymentChecks(const std::function<void(const QPixmap &, const QString &)> &save)
{
    ShotSite site({"POSSETUP.DBF", "PRNTCODE.DBF", "DEBTORS.DBF"});
    const QString data = site.Data();
    {
        const struct {
            const char *account, *shortName, *trade, *phone, *limit, *balance;
        } rows[] = {{"ABC", "ACME", "Acme Trading", "09 555 1234", "500", "120.50"},
                    {"BRK01", "BROOKS", "Brooks Cafe", "04 777 0000", "250", "0"},
                    {"HILL", "HILLTOP", "Hilltop Lodge", "03 123 4567", "1000", "940.00"}};
        std::vector<ShotSite::Row> debtors;
        // The account number is padded on the left to 16 characters: "ABC" gets 13 spaces and
        // "BRK01" gets 11. Differently padded numbers would not line up in the index.
        for (const auto &r : rows)
            debtors.push_back({{"ACCOUNTNUM", QString::fromLatin1(r.account).rightJustified(16).toStdString()},
                               {"SHRTNAME", r.shortName},
                               {"TNAME", r.trade},
                               {"PHONE", r.phone},
                               {"LIMIT", r.limit},
                               {"CURRENTBAL", r.balance}});
        site.AddRows("DEBTORS.DBF", debtors);
        // Indexed after the rows are added, so the index is built over all three debtors.
        site.IndexGeneral("DEBTORS.DBF");
    }
    ShotFoundation shot(site);
    UnattendedUi &quiet = shot.Ui;
    FoundationModules &foundation = shot.Foundation;
    foundation.Data().OpenDataModules();
    TDM &dm = *foundation.Data().DataModule();
    TPosClerk clerk(SaleDataSource(dm), foundation.Ini(), foundation.Store());
    // The extra parentheses are needed. Without them C++ reads the line as the declaration of a
    // function named current with a parameter dm, and no object is made.
    TPosDebtors current((SaleDataSource(dm)));
    {
        TfDebtors page({dm, foundation.Store(), quiet, foundation.Ini(), foundation.LIni(), clerk, current, {}, data});
        page.ShowChild();
        // Moves the cursor on by one record before the first tab is shot.
        page.Cursor().Next();
        const char *names[] = {"debtors_browse.png", "debtors_edit.png", "debtors_search.png", "debtors_settings.png"};
        // The same number picks the tab and the file name, so names must stay in the order of the
        // page's tabs.
        for (int tab = 0; tab < 4; ++tab) {
            page.PC->setCurrentIndex(tab);
            save(page.grab(), QLatin1String(names[tab]));
        }
        page.CloseChild();
    }
    {
        SaleState state;
        TfRoomCharge form(quiet, state);
        // Stands in for the modal loop: it shows the dialog, picks a guest, takes the picture and
        // returns at once, so SelectGuest does not wait for a user. It must be set before
        // SelectGuest is called.
        form.RunModal = [&save](TfRoomCharge &f) {
            f.show();
            // Row 1 is the second entry of the list. Changing the row is not a click, so the click
            // handler is called by hand after it.
            f.ID_Guest->setCurrentRow(1);
            f.ID_GuestClick();
            save(f.grab(), QStringLiteral("room_charge_selections.png"));
            // Ends the dialog as cancelled; entry and category are not read afterwards.
            return int(QDialog::Rejected);
        };
        QString entry;
        int category = -1;
        // Each guest is one text of three parts separated by tabs, such as "Ann Lee", "301" and
        // "3".
        form.SelectGuest(TRoomCharges::TSystem::Millenium,
                         {QStringLiteral("Ann Lee\t301\t3"), QStringLiteral("Bob Stone\t214\t1"),
                          QStringLiteral("Carla Diaz\t118\t2")},
                         entry, category);
    }
    // The over-limit question as the box prompter shows it.
    QTimer::singleShot(0, [&save] {
        // The timer is queued before the question is asked, because ask holds this function until
        // the box closes. A zero timer fires only when events are processed, here by the box's own
        // loop, so by then the box is the active modal widget.
        if (QWidget *box = QApplication::activeModalWidget()) {
            save(box->grab(), QStringLiteral("account_overspent.png"));
            // Closing the dialog lets ask return; without it the program would wait here for an
            // answer. The grab comes first, while the box is still on screen.
            if (auto *dialog = qobject_cast<QDialog *>(box))
                dialog->done(QDialog::Rejected);
        } else {
            // With no modal box open an empty picture goes out under the same name, so save is
            // called for it either way.
            save(QPixmap(), QStringLiteral("account_overspent.png"));
        }
    });
    // Asked through the box prompter and not through the unattended one, since a real box is
    // wanted for the picture. The answer is not used.
    boxPrompter().ask(MsgKind::YesNo,
                      QStringLiteral("ACCOUNT OVERSPENT\r\nCurrent Limit $500.00\r\nCurrent Balance $480.00\r\n"
                                     "Allow manager override?"),
                      QStringLiteral("ACCOUNT OVERSPENT"));
}
