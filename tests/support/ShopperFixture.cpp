#include "ShopperFixture.h"

#include "DbfTable.h"
#include "NtxTable.h"

#include <QFile>
#include <QProcess>

namespace norvik::test {

namespace {

std::string at(const QString &folder, const char *file)
{
    return QFile::encodeName(folder + QLatin1Char('/') + QLatin1String(file)).toStdString();
}

} // namespace

void makeShopperTables(const QString &folder, const std::vector<TrackerRow> &trackers,
                       const std::vector<ClubRow> &clubs)
{
    using dbf::DbfTable;
    DbfTable::create(at(folder, "TRACKER.DBF"),
                     {"ACCOUNTNUM;C;16;0", "TITLE;C;10;0", "SURNAME;C;25;0", "FIRSTNAME;C;20;0", "ADDR1;C;25;0",
                      "ADDR2;C;25;0", "CITY;C;14;0", "PCODE;C;4;0", "PHONE;C;13;0", "CLUB;C;10;0",
                      "MESSAGE;C;25;0", "BIRTHDAY;D;8;0", "SINCE;D;8;0", "LST_PU_DTE;D;8;0", "LST_PU_AMT;N;12;2",
                      "LST_PU_NUM;N;6;0", "TTL_PU_AMT;N;14;4", "DOLLAVAIL;N;10;2", "EXP_DATE;D;8;0",
                      "DELIVERY;C;35;0", "OFFRITEM;N;4;0", "EMAIL;C;45;0"},
                     true);
    DbfTable::create(at(folder, "CLUB.DBF"),
                     {"CLUB;C;10;0", "CLUBDESC;C;25;0", "DISC;N;6;2", "PRICELEVEL;N;1;0", "CLUBPTS;N;6;0",
                      "CLUBREWRD;N;6;0", "CLUBDOLL;N;8;2", "MESSAGE1;C;30;0", "MESSAGE2;C;30;0", "MESSAGE3;C;30;0",
                      "MESSAGE4;C;30;0", "MESSAGE5;C;30;0"},
                     true);
    DbfTable::create(at(folder, "TRACKLOG.DBF"),
                     {"ACCOUNTNUM;C;16;0", "SALEDATE;D;8;0", "DOCKET;C;12;0", "PRODCODE;C;16;0", "GROUP;N;3;0",
                      "DESCRIPTIO;C;40;0", "AMOUNT;N;10;4", "QTY;N;10;3"},
                     true);
    {
        DbfTable t;
        t.open(at(folder, "TRACKER.DBF"));
        for (const TrackerRow &r : trackers) {
            t.append();
            t.setText("ACCOUNTNUM", r.account.toStdString());
            t.setText("SURNAME", r.surname.toStdString());
            t.setText("FIRSTNAME", r.firstName.toStdString());
            t.setText("CLUB", r.club.toStdString());
            t.setText("DOLLAVAIL", r.dollAvail.toStdString());
            t.setText("TTL_PU_AMT", r.ttlPuAmt.toStdString());
            t.setNumber("LST_PU_NUM", r.lstPuNum);
            t.setNumber("OFFRITEM", r.offrItem);
            t.post();
        }
    }
    {
        DbfTable t;
        t.open(at(folder, "CLUB.DBF"));
        for (const ClubRow &r : clubs) {
            t.append();
            t.setText("CLUB", r.club.toStdString());
            t.setText("CLUBDESC", r.desc.toStdString());
            t.setText("DISC", r.disc.toStdString());
            t.setNumber("PRICELEVEL", r.priceLevel);
            t.setNumber("CLUBPTS", r.points);
            t.setNumber("CLUBREWRD", r.reward);
            t.setText("CLUBDOLL", r.dollars.toStdString());
            t.setText("MESSAGE1", r.message1.toStdString());
            t.post();
        }
    }
    const struct {
        const char *table, *file, *key;
    } indexes[] = {{"TRACKER.DBF", "TRAKNUM.NTX", "UPPER(ACCOUNTNUM)"},
                   {"CLUB.DBF", "CLUB.NTX", "UPPER(CLUB)"},
                   {"TRACKLOG.DBF", "TRACKLOG.NTX", "UPPER(ACCOUNTNUM)"},
                   {"TRACKLOG.DBF", "TRAKHIST.NTX", "UPPER(ACCOUNTNUM)+DTOS(SALEDATE)"}};
    for (const auto &ix : indexes) {
        dbf::NtxTable t;
        t.open(at(folder, ix.table));
        t.createIndex(at(folder, ix.file), ix.key);
    }
}

QByteArray ntxKeys(const QString &indexFile)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/perl"),
            {QStringLiteral(NORVIK_SOURCE_DIR "/tests/server/store/ntx_keys.pl"), indexFile});
    p.waitForFinished(30000);
    return p.readAllStandardOutput();
}

} // namespace norvik::test
