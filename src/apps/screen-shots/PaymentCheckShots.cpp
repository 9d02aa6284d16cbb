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
#include "till/screen/RoomCharge.h"
#include "widgets/BoxPrompter.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QListWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

using namespace norvik;

void shootPaymentChecks(const std::function<void(const QPixmap &, const QString &)> &save)
{
    QTemporaryDir dir;
    const QString data = dir.path() + QStringLiteral("/data");
    const QString prog = dir.path() + QStringLiteral("/prog");
    QDir().mkpath(data);
    QDir().mkpath(prog);
    SetProgramFolder(prog);
    FreeConfig();
    for (const char *table : {"POSSETUP.DBF", "PRNTCODE.DBF", "DEBTORS.DBF"})
        CreateTable(*FindGeneralTableDef(table), (data + QLatin1Char('/') + QLatin1String(table)).toStdString(), true);
    {
        dbf::DbfTable debtors;
        debtors.open((data + QStringLiteral("/DEBTORS.DBF")).toStdString());
        const struct {
            const char *account, *shortName, *trade, *phone, *limit, *balance;
        } rows[] = {{"ABC", "ACME", "Acme Trading", "09 555 1234", "500", "120.50"},
                    {"BRK01", "BROOKS", "Brooks Cafe", "04 777 0000", "250", "0"},
                    {"HILL", "HILLTOP", "Hilltop Lodge", "03 123 4567", "1000", "940.00"}};
        for (const auto &r : rows) {
            debtors.append();
            debtors.setText("ACCOUNTNUM", QString::fromLatin1(r.account).rightJustified(16).toStdString());
            debtors.setText("SHRTNAME", r.shortName);
            debtors.setText("TNAME", r.trade);
            debtors.setText("PHONE", r.phone);
            debtors.setText("LIMIT", r.limit);
            debtors.setText("CURRENTBAL", r.balance);
            debtors.post();
        }
        for (const auto &[file, key] : {std::pair{"ACCTNUM.NTX", "UPPER(accountnum)"},
                                        std::pair{"SHRTNME.NTX", "UPPER(shrtname)"},
                                        std::pair{"LONGNAME.NTX", "UPPER(tname)"}})
            dbf::NtxIndex::build(debtors, (data + QLatin1Char('/') + QLatin1String(file)).toStdString(), key, "", {});
    }
    Halcyon::writePosPath(prog, data);
    UnattendedUi quiet;
    TillLinkServer noServer([] { return TillLinks{}; });
    FoundationModules foundation(data, noServer, quiet);
    foundation.Data().OpenDataModules();
    TDM &dm = *foundation.Data().DataModule();
    TPosClerk clerk(SaleDataSource(dm), foundation.Ini(), foundation.Store());
    TPosDebtors current((SaleDataSource(dm)));
    {
        TfDebtors page({dm, foundation.Store(), quiet, foundation.Ini(), foundation.LIni(), clerk, current, {}, data});
        page.ShowChild();
        page.Cursor().Next();
        const char *names[] = {"debtors_browse.png", "debtors_edit.png", "debtors_search.png", "debtors_settings.png"};
        for (int tab = 0; tab < 4; ++tab) {
            page.PC->setCurrentIndex(tab);
            save(page.grab(), QLatin1String(names[tab]));
        }
        page.CloseChild();
    }
    {
        SaleState state;
        TfRoomCharge form(quiet, state);
        form.RunModal = [&save](TfRoomCharge &f) {
            f.show();
            f.ID_Guest->setCurrentRow(1);
            f.ID_GuestClick();
            save(f.grab(), QStringLiteral("room_charge_selections.png"));
            return int(QDialog::Rejected);
        };
        QString entry;
        int category = -1;
        form.SelectGuest(TRoomCharges::TSystem::Millenium,
                         {QStringLiteral("Ann Lee\t301\t3"), QStringLiteral("Bob Stone\t214\t1"),
                          QStringLiteral("Carla Diaz\t118\t2")},
                         entry, category);
    }
    // The over-limit question as the box prompter shows it.
    QTimer::singleShot(0, [&save] {
        if (QWidget *box = QApplication::activeModalWidget()) {
            save(box->grab(), QStringLiteral("account_overspent.png"));
            if (auto *dialog = qobject_cast<QDialog *>(box))
                dialog->done(QDialog::Rejected);
        } else {
            save(QPixmap(), QStringLiteral("account_overspent.png"));
        }
    });
    boxPrompter().ask(MsgKind::YesNo,
                      QStringLiteral("ACCOUNT OVERSPENT\r\nCurrent Limit $500.00\r\nCurrent Balance $480.00\r\n"
                                     "Allow manager override?"),
                      QStringLiteral("ACCOUNT OVERSPENT"));
}
