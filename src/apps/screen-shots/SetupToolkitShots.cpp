// The setup pages' toolkit on a sample page of the till's back office: the printer codes over a scratch PRNTCODE.DBF, with its
// grid, bound boxes and the full navigator.

#include "core/Halcyon.h"
#include "schema/TableDefs.h"
#include "till/app/TillModules.h"
#include "till/backoffice/toolkit/DbNavigator.h"
#include "till/backoffice/pages/InstallBackOffice.h"
#include "till/backoffice/toolkit/RecordBinder.h"
#include "till/backoffice/toolkit/SetupPage.h"
#include "till/backoffice/data/cursor/TableCursor.h"
#include "till/foundation/base/CliConfig.h"
#include "ShotSite.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"
#include "till/foundation/base/UnattendedUi.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPixmap>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>
#include <functional>

using namespace norvik;

// Builds a setup page by hand from the toolkit's parts and saves one picture of it. A single
// cursor over the printer codes table feeds the grid, the bound boxes and the navigator, so all of
// them follow the same current row. The rows are posted and the cursor placed before the widgets
// are made. ShowChild and CloseChild bracket the grab, and the page goes before the till and its
// scratch folder.
void shootSetupToolkit(const std::function<void(const QPixmap &, const QString &)> &save)
{
    // The data module needs the setup table to take the folder for a data folder.
    ShotSite site({"POSSETUP.DBF", "PRNTCODE.DBF"});
    {
        // The till's modules with the back office installed on them, as the client builds them.
        ShotTill till(site);
        UnattendedUi &quiet = till.Ui;
        TillModules &modules = till.Modules;
        InstallBackOffice(modules);
        FoundationModules &foundation = modules.Foundation();
        foundation.Data().OpenDataModules();
        TDM &dm = *foundation.Data().DataModule();

        TSetupPage page(dm, foundation.Store(), quiet);
        page.setWindowTitle(QStringLiteral("Setup Printer Codes"));
        // The page hands out the cursor by reference, so the grid, binder and navigator added
        // below can share it.
        TTableCursor &codes = page.AddCursor();
        codes.Open(dm.tPrntCode);
        // The values are kept as text, commas included, since SetField is given strings even for
        // the blank line count.
        const struct {
            const char *name, *blank, *cut, *drawer, *boldOn, *boldOff;
        } rows[] = {{"Front Receipt", "5", "29,86,66,0", "27,112,0,25,250", "27,69,1", "27,69,0"},
                    {"Bar Receipt", "3", "27,100,3", "7", "27,69", "27,70"},
                    {"Kitchen Impact", "8", "27,105", "27,112,0,50,50", "27,71", "27,72"}};
        for (const auto &r : rows) {
            codes.Insert();
            codes.SetField(QStringLiteral("NAME"), QString::fromLatin1(r.name));
            codes.SetField(QStringLiteral("BLANK"), QString::fromLatin1(r.blank));
            codes.SetField(QStringLiteral("C"), QString::fromLatin1(r.cut));
            codes.SetField(QStringLiteral("O"), QString::fromLatin1(r.drawer));
            codes.SetField(QStringLiteral("B1"), QString::fromLatin1(r.boldOn));
            codes.SetField(QStringLiteral("B0"), QString::fromLatin1(r.boldOff));
            codes.Post();
        }
        // After the inserts the cursor goes back to the first row and on by one, so the boxes show
        // a row that has another before it.
        codes.First();
        codes.Next();

        auto *layout = new QHBoxLayout(&page);
        // Each column is given as field name, equals sign, heading: "BLANK=Blank Lines" shows
        // BLANK under "Blank Lines". The grid and the right-hand side both have stretch 1, so they
        // share spare width equally.
        layout->addWidget(
            page.AddGrid(codes, {QStringLiteral("NAME=Name"), QStringLiteral("BLANK=Blank Lines")}, &page), 1);

        auto *right = new QVBoxLayout;
        auto *form = new QFormLayout;
        TRecordBinder &binder = page.AddBinder(codes);
        // Makes a text box, ties it to a field of the binder's cursor and adds it to the form
        // under its label. The field name also becomes the object name, so the box for "C" can be
        // found as "C". The page is the parent and deletes the box.
        const auto edit = [&](const char *field, const char *label) {
            auto *box = new QLineEdit(&page);
            box->setObjectName(QString::fromLatin1(field));
            binder.BindEdit(box, QString::fromLatin1(field));
            form->addRow(QString::fromLatin1(label), box);
        };
        edit("NAME", "Name");
        edit("C", "Cut Code");
        edit("O", "Open Drawer");
        edit("B1", "Bold \"On\" code");
        edit("B0", "Bold \"Off\" code");
        auto *blank = new QSpinBox(&page);
        // The range has to cover the counts in the rows above, 3 to 8, because a spin box clamps a
        // value outside its range.
        blank->setRange(0, 99);
        binder.BindSpin(blank, QStringLiteral("BLANK"));
        form->addRow(QStringLiteral("Blank Lines"), blank);
        right->addLayout(form);
        right->addStretch();
        TDbNavigator *navigator = page.AddNavigator(codes, &page);
        navigator->OnFind = [] {};
        // The buttons are brought up to date last, when the cursor is on its row and OnFind is
        // set.
        navigator->UpdateButtons();
        right->addWidget(navigator);
        layout->addLayout(right, 1);

        page.resize(900, 360);
        // The size is fixed before the page is shown, so the picture comes out at 900 by 360
        // whatever the layout would have chosen, as long as its contents fit.
        page.ShowChild();
        save(page.grab(), QStringLiteral("setup_toolkit.png"));
        page.CloseChild();
    }
}
