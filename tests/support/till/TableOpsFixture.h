/*
 * Gives tests of table handling a controller whose outside effects land in members the test sets
 * beforehand or reads afterwards. SetUp builds the controller from the bottom up and hangs the
 * docket hook and the server script on those members. A test queues answers in tableReplies and
 * resumeFiles, acts through the controller objects, then looks at requests, printed and the sale's
 * lines. Transfer files are real DBF files in the Table folder, written by transferFile and read
 * back by codesIn.
 */
#pragma once

// The sale controller over the fixture data folder with a scripted server: TABLE requests answer by
// sub-command, RESUME hands out queued transfer files, and kitchen dockets are recorded.

#include "ControllerParts.h"
#include "DataTestSupport.h"

#include "SaleEventScript.h"
#include "support/DbfRows.h"
#include "till/sale/items/KavMain.h"
#include "till/sale/menus/MenuActions.h"
#include "till/sale/tables/TableActions.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/values/KavSellItem.h"
#include "till/sale/values/PosMoney.h"
#include "till/sale/values/TextSalesView.h"

#include <QDir>

namespace table_test {

using namespace norvik;
using namespace data_test;

// A transfer file in the data folder's table folder with one line per code, as the server hands it
// out.
inline void transferFile(const QString &data, const QString &name, const QStringList &codes)
{
    // The fields come from the store's own SUSP_100.DBF, so they need no second list here.
    dbf::DbfTable layout;
    layout.open(LocalPath(data + "/SUSP_100.DBF"));
    layout.copyStructure(LocalPath(data + "/Table/" + name), true);
    layout.close();
    TDbfDataSet t("rows", name);
    t.DatabaseName = data + "/Table";
    t.Open();
    for (const QString &code : codes) {
        t.Append();
        t.SetAsString("CODE", code);
        t.SetAsString("QTY", "1");
        t.SetAsString("PRICE", "2");
        t.SetAsString("DATE", "20250304");
        t.Post();
    }
    t.Close();
}

class TableOps : public data_test::DataTest {
protected:
    void SetUp() override
    {
        data_test::DataTest::SetUp();
        makeDM();
        store->TaxRatesLoaded = true;
        money = std::make_unique<TPosMoney>(*ini);
        // The till's clerk, none signed on yet.
        clerk = std::make_unique<TPosClerk>(*dm, *ini, *store);
        kit = std::make_unique<norvik::test::ControllerKit>(services, sale, *money, *ini, *store);
        main = std::make_unique<TPosMain>(nullptr, kit->Parts(*clerk, cancel), view, kit->Collaborators);
        main->Data = SaleDataSource(*dm);
        menus = std::make_unique<TMenuActions>(*main);
        tables = std::make_unique<TTableActions>(*main);
        view.AnswerGate(*main);
        kit->Collaborators.Hooks.PrintKitchenDockets = [this](TSell &s, bool reprint) {
            // The two sales are told apart by address: two lines of cancel give "2 cancelled", a
            // reprint of two lines of another sale "2 items reprint".
            printed << QString::number(s.LineCount()) + (&s == &cancel ? " cancelled" : " items") +
                           (reprint ? " reprint" : "");
            return printOk;
        };
        sale.Store = store.get();
        sale.Services = &services;
        sale.Tenders = money.get();
        state.SetOrderNo("007");
        // TABLE requests answer by sub-command; the rest OK.
        till.Server.OnSendQuery = [this](TRxTx &rx, int) {
            const QString line = piped(rx.RequestLines.value(0));
            requests << line;
            // Sections count from 0, so TABLE|100|RESUME|T1 gives RESUME.
            const QString sub = line.section(u'|', 2, 2);
            rx.ReplyLines = tableReplies.value(sub, {bar("STAT|OK|0")});
            // A queued file wins over a RESUME entry in tableReplies; once the queue is empty,
            // that entry or the plain OK answers.
            if (sub == "RESUME" && !resumeFiles.isEmpty())
                rx.ReplyLines = {bar("RESUME|") + resumeFiles.takeFirst(), bar("STAT|OK|0")};
            // A scripted reply whose status is not OK makes the request itself fail.
            return rx.GetStat().startsWith("OK\xA6");
        };
        ASSERT_TRUE(QDir().mkpath(data + "/Table"));
    }
    void TearDown() override
    {
        // Reverse order of SetUp: tables and menus refer to main, and main to the kit and the
        // clerk. The base goes last because what it set up is used by them all.
        tables.reset();
        menus.reset();
        main.reset();
        kit.reset();
        money.reset();
        clerk.reset();
        data_test::DataTest::TearDown();
    }

    void transferFile(const QString &name, const QStringList &codes)
    {
        table_test::transferFile(data, name, codes);
    }
    QStringList codesIn(const QString &name)
    {
        QStringList codes;
        for (const auto &row : norvik::test::readDbfRows(data + "/Table/" + name))
            codes << row.value("CODE").trimmed();
        return codes;
    }
    QStringList saleCodes()
    {
        QStringList codes;
        for (int i = 1; i <= sale.LineCount(); ++i)
            codes << sale.GetItem(i).CODE;
        return codes;
    }
    void addLine(const QString &code)
    {
        TISell line(&sale);
        line.SetCode(code);
        line.QTY = Currency::fromInt(1);
        // Price and date differ from the 2 and 4 March of transferFile's lines, so the two kinds
        // can be told apart.
        line.SetAllPrices(Currency::fromInt(3));
        line.DATE = "20250305";
        sale.AddItem(line);
    }

    TSell sale;
    TSell cancel;
    std::unique_ptr<TPosClerk> clerk;
    std::unique_ptr<TPosMoney> money;
    norvik::test::SaleEventScript view;
    norvik::test::SaleEventScript *script = &view;
    std::unique_ptr<norvik::test::ControllerKit> kit;
    std::unique_ptr<TPosMain> main;
    // Without touch menus: the delivery-charge offer and item buttons.
    std::unique_ptr<TMenuActions> menus;
    std::unique_ptr<TTableActions> tables;
    // Keyed by sub-command; one without an entry is answered STAT|OK|0.
    QHash<QString, QList<QByteArray>> tableReplies;
    QList<QByteArray> resumeFiles;
    QStringList requests;
    QStringList printed;
    // When false, the docket is still recorded but reported as not printed.
    bool printOk = true;
};

} // namespace table_test
