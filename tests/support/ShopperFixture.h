#pragma once
// Shopper tables for tests: TRACKER, CLUB and TRACKLOG with their NTX indexes, made in a folder by
// the project's DBF engine.
#include <QByteArray>
#include <QString>
#include <vector>

namespace norvik::test {

struct TrackerRow {
    QByteArray account;
    QByteArray surname;
    QByteArray firstName;
    QByteArray club;
    QByteArray dollAvail = "0";  // decimal texts as the table stores them
    QByteArray ttlPuAmt = "0";
    int lstPuNum = 0;
    int offrItem = 0;
};

struct ClubRow {
    QByteArray club;
    QByteArray desc;
    QByteArray disc = "0";
    int priceLevel = 0;
    int points = 0;      // CLUBPTS
    int reward = 0;      // CLUBREWRD
    QByteArray dollars = "0"; // CLUBDOLL
    QByteArray message1;
};

// Writes the three tables (TRACKLOG empty) and TRAKNUM.NTX, CLUB.NTX, TRACKLOG.NTX, TRAKHIST.NTX.
void makeShopperTables(const QString &folder, const std::vector<TrackerRow> &trackers,
                       const std::vector<ClubRow> &clubs);

// The keys of an NTX file in index order as Perl XBase reads them: "key\trecno" lines.
QByteArray ntxKeys(const QString &indexFile);

} // namespace norvik::test
