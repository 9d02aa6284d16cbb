/*
 * Sets up shopper tables for a test and reads index keys back independently of the engine that
 * wrote them. makeShopperTables creates the empty tables, fills two of them through DbfTable and
 * creates the index files last. ntxKeys hands an index file to a Perl script in a child process
 * and returns what it prints.
 */
#include "ShopperFixture.h"

#include "dbf/DbfTable.h"
#include "dbf/NtxTable.h"
#include "SchemaTables.h"

#include <QFile>
#include <QProcess>

namespace norvik::test {

namespace {

// DbfTable opens by a byte string, so the joined path is put into the file system's encoding:
// "/tmp/x" and "CLUB.DBF" give "/tmp/x/CLUB.DBF".
std::string at(const QString &folder, const char *file)
{
    return QFile::encodeName(folder + QLatin1Char('/') + QLatin1String(file)).toStdString();
}

} // namespace

void makeShopperTables(const QString &folder, const std::vector<TrackerRow> &trackers,
                       const std::vector<ClubRow> &clubs)
{
    using dbf::DbfTable;
    for (const char *table : {"TRACKER.DBF", "CLUB.DBF", "TRACKLOG.DBF"})
        createSiteTable(folder, QLatin1String(table));
    {
        // The scope ends this table object before the index files are created below.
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
    // Comes after the rows are posted: none of these index files had been created by this function
    // while rows were being added.
    for (const char *index : {"TRAKNUM.NTX", "CLUB.NTX", "TRACKLOG.NTX", "TRAKHIST.NTX"})
        createSiteIndex(folder, QLatin1String(index));
}

QByteArray ntxKeys(const QString &indexFile)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/perl"),
            {QStringLiteral(NORVIK_SOURCE_DIR "/tests/support/server/ntx_keys.pl"), indexFile});
    // A script that cannot start or prints nothing within the thirty seconds gives an empty array.
    p.waitForFinished(30000);
    return p.readAllStandardOutput();
}

} // namespace norvik::test
