#pragma once

// A scratch site for the shots: a temporary folder holding the data folder "data" and the program
// folder "prog" with Halcyon.cfg naming the data. While the site lives the process's program folder
// is "prog" and its settings are read afresh from there; when it goes they are written back and
// freed and the program folder is cleared. The data folder starts with the general tables (all,
// the ones named, or none); store 100's tables and index files over what the tables hold are added
// by the calls below. A site whose temporary folder could not be made is not Valid() and makes
// nothing. Making a table or an index throws dbf::DbfError. Main thread; one site at a time.
//
// ShotFoundation and ShotTill build the till's parts over a site with no server (every link
// empty) and no one at the screen (UnattendedUi): the foundation alone, or all the modules as the
// client builds them. Declare them after the site, so that they go before it. ShotPaymentDialog
// stands in for the payment form.

#include "core/Halcyon.h"
#include "dbf/NtxTable.h"
#include "schema/Indexes.h"
#include "schema/TableDefs.h"
#include "till/foundation/base/CliConfig.h"
#include "till/app/TillModules.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/TillServer.h"
#include "till/foundation/base/UnattendedUi.h"
#include "till/sale/modules/SaleController.h"
#include "till/sale/values/TextSalesView.h"
#include "till/screen/payment/PaymentDialog.h"

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace norvik {

class ShotSite {
public:
    enum class Tables { None, General };

    explicit ShotSite(Tables Made = Tables::General)
    {
        if (!open())
            return;
        if (Made == Tables::General)
            for (const TableDef &def : GeneralTableDefs())
                CreateTable(def, File(def.file), true);
        Halcyon::writePosPath(Program(), Data());
    }
    // The general tables named ("POSSETUP.DBF"), each as a new table starts.
    explicit ShotSite(std::initializer_list<const char *> General)
    {
        if (!open())
            return;
        for (const char *table : General)
            CreateTable(*FindGeneralTableDef(table), File(table), true);
        Halcyon::writePosPath(Program(), Data());
    }
    ~ShotSite()
    {
        FreeConfig();
        SetProgramFolder(QString());
    }
    ShotSite(const ShotSite &) = delete;
    ShotSite &operator=(const ShotSite &) = delete;

    bool Valid() const { return m_dir.isValid(); }
    QString Data() const { return m_dir.path() + QStringLiteral("/data"); }
    QString Program() const { return m_dir.path() + QStringLiteral("/prog"); }
    // A file of the data folder as the table layer takes its name.
    std::string File(std::string_view Name) const
    {
        return (Data() + QLatin1Char('/') + QString::fromUtf8(Name.data(), qsizetype(Name.size()))).toStdString();
    }

    // Store 100's tables, each as a new table starts.
    void AddStoreTables() const
    {
        for (const TableDef &def : StoreTableDefs())
            CreateTable(def, File(def.fileFor("100")), true);
    }
    // One of store 100's tables ("TRSUM100.DBF").
    void AddStoreTable(std::string_view Table) const { CreateTable(*FindTableDefForFile(Table), File(Table), true); }

    // A row's fields with their values as stored text.
    using Row = std::vector<std::pair<const char *, std::string>>;
    // Rows appended to a table of the data folder, the index files Indexes kept up to date.
    void AddRows(std::string_view Table, const std::vector<Row> &Rows,
                 const std::vector<std::string> &Indexes = {}) const
    {
        dbf::NtxTable t;
        t.open(File(Table), dbf::DbfTable::OpenMode::Exclusive);
        t.attach(Indexes);
        for (const Row &row : Rows) {
            t.table().append();
            for (const auto &[field, value] : row)
                t.table().setText(field, value);
            t.table().post();
        }
    }

    // Store 100's items (the store's tables made before): Rows appended to PLU__100.DBF with its
    // index files, and the index files of the sales summary TRSUM100.DBF.
    void AddItems(const std::vector<Row> &Rows) const
    {
        IndexStore("TRSUM100.DBF", TrSumIndexes());
        AddRows("PLU__100.DBF", Rows, IndexStore("PLU__100.DBF", PluIndexes()));
    }

    // The general index files of Table ("CLUB.DBF"), or of every general table when Table is empty,
    // built over the rows the tables hold.
    void IndexGeneral(std::string_view Table = {}) const
    {
        for (const TableIndexes &t : GeneralIndexes()) {
            if (!Table.empty() && t.table != Table)
                continue;
            dbf::NtxTable table;
            table.open(File(t.table), dbf::DbfTable::OpenMode::Exclusive);
            for (const IndexDef &ix : t.indexes)
                table.createIndex(File(ix.file), ix.key, ix.forCondition);
        }
    }
    // The index files of a store table by Specs, each stem followed by Suffix ("100", "10_"), built
    // over the rows Table holds; their paths, in the order of Specs, for a table to attach.
    std::vector<std::string> IndexStore(std::string_view Table, std::span<const IndexSpec> Specs,
                                        std::string_view Suffix = "100") const
    {
        dbf::NtxTable table;
        table.open(File(Table), dbf::DbfTable::OpenMode::Exclusive);
        std::vector<std::string> files;
        for (const IndexSpec &ix : Specs) {
            files.push_back(File(std::string(ix.stem) + std::string(Suffix) + ".NTX"));
            table.createIndex(files.back(), ix.key);
        }
        return files;
    }

private:
    bool open()
    {
        if (!m_dir.isValid())
            return false;
        QDir().mkpath(Data());
        QDir().mkpath(Program());
        SetProgramFolder(Program());
        FreeConfig();
        return true;
    }

    QTemporaryDir m_dir;
};

// The till's foundation over a site, with no server and no one at the screen.
struct ShotFoundation {
    explicit ShotFoundation(const ShotSite &Site) : Foundation(Site.Data(), NoServer, Ui) {}

    UnattendedUi Ui;
    TillLinkServer NoServer{nullptr};
    FoundationModules Foundation;
};

// The till's modules over a site as the client builds them, with no server and no one at the
// screen.
struct ShotTill {
    explicit ShotTill(const ShotSite &Site) : Modules(seams(Ui), Site.Data()) {}

    UnattendedUi Ui;
    TillModules Modules;

private:
    static TillSeams seams(UnattendedUi &ui)
    {
        TillSeams s;
        s.Ui = &ui;
        s.Links = [] { return TillLinks{}; };
        return s;
    }
};

// A payment form for the forms that need one and are shot without it: nothing is paid.
class ShotPaymentDialog : public TPaymentDialog {
public:
    int PaySale(bool) override { return Cancelled; }
    bool PayAmount(int) override { return false; }
    bool PayDebtor(Currency) override { return false; }
    int ReceiptCopies() const override { return 1; }
};

// A sale controller's outlets for a shot: nothing prints, nothing is held, no journal.
class ShotOutlets : public TSaleOutlets {
public:
    bool PrintKitchenDockets(TSell &, bool) override { return false; }
    void PrintBill(const QString &, int) override {}
    bool ReopenHeld() override { return false; }
    bool HasJournal() const override { return false; }
    void ShowJournal() override {}
};

// A shot's controller has no clerk to answer it and shows nothing it is told.
using ShotSalesView = TSilentSalesView;

} // namespace norvik
