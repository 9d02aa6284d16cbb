/*
 * Fills store 100's tables with values computed from row numbers, so the same sizes give the same
 * values again. writeSite lays down the till's fixture data first, because fillTable opens tables
 * and does not create them. Table by table, fillTable then appends rows through a callback, and a
 * separate rebuild call makes indexes from the finished rows. Records in different tables match
 * only because their callbacks use the same formulas for item codes, stock codes and transaction
 * numbers, so a changed formula must be changed on both sides.
 */
#include "SiteGenerator.h"

#include "BenchTiming.h"

#include "dbf/DbfTable.h"
#include "dbf/NtxTable.h"
#include "schema/Indexes.h"
#include "schema/TableDefs.h"
#include "support/till/TillData.h"

#include <QFile>
#include <algorithm>
#include <functional>
#include <string>

namespace norvik::bench {

// Caps with min, so a size already below its cap, such as soldStockRows at 0, stays as given. From
// the defaults, 500 headers and 2,500 lines keep five lines to a transaction, while items and
// soldItems both drop to 500, which makes every item a sold one.
SiteSize siteSized(SiteSize full)
{
    if (!smokeRun())
        return full;
    for (int *rows : {&full.items, &full.soldItems, &full.stockRows, &full.trackerRows,
                      &full.posHeadRows, &full.soldStockRows})
        *rows = std::min(*rows, 500);
    full.posLineRows = std::min(full.posLineRows, 2500);
    full.archiveDays = std::min(full.archiveDays, 5);
    full.archiveSumRowsPerDay = std::min(full.archiveSumRowsPerDay, 20);
    full.archiveItemRowsPerDay = std::min(full.archiveItemRowsPerDay, 50);
    return full;
}

namespace {

std::string local(const QString &folder, const std::string &file)
{
    return QFile::encodeName(folder + u'/' + QString::fromStdString(file)).toStdString();
}

// Appends count rows (fill sets the fields of row n, from 0), then rebuilds the indexes.
void fillTable(const QString &folder, const std::string &file, int count,
               const std::function<void(dbf::DbfTable &t, int n)> &fill)
{
    dbf::DbfTable t;
    t.open(local(folder, file), dbf::DbfTable::OpenMode::Exclusive);
    for (int n = 0; n < count; ++n) {
        t.append();
        fill(t, n);
        t.post();
    }
}

// Opens the table exclusively, so fillTable must have returned and released its own exclusive
// open. An empty index list creates nothing.
void rebuild(const QString &folder, const std::string &file, const std::vector<IndexDef> &indexes)
{
    dbf::NtxTable t;
    t.open(local(folder, file), dbf::DbfTable::OpenMode::Exclusive);
    for (const IndexDef &i : indexes)
        t.createIndex(local(folder, i.file), i.key, i.forCondition);
    t.close();
}

std::vector<IndexDef> storeIndexes(std::span<const IndexSpec> specs, const std::string &suffix)
{
    std::vector<IndexDef> out;
    for (const IndexSpec &i : specs)
        out.push_back({std::string(i.stem) + suffix + ".NTX", i.key, {}});
    return out;
}

// The name must match exactly, case included; a table not in the list gives an empty result, so
// rebuild then makes no index for it.
std::vector<IndexDef> generalIndexes(const std::string &table)
{
    for (const TableIndexes &t : GeneralIndexes())
        if (t.table == table)
            return t.indexes;
    return {};
}

// Writes a whole number of smallest units as decimal text without going through floating point:
// 1333 with 2 decimals gives "13.33". The value must not be negative, since padding zeros would
// land before the sign.
std::string num(long long value, int decimals = 0)
{
    std::string text = std::to_string(value);
    if (decimals > 0) {
        // Pads until one digit is left before the point: 5 with 2 decimals becomes "005", then
        // "0.05".
        while (int(text.size()) <= decimals)
            text.insert(0, "0");
        text.insert(text.size() - std::size_t(decimals), ".");
    }
    return text;
}

// Text already at or over the width comes back whole, never cut.
std::string padLeft(const std::string &text, std::size_t width)
{
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string dateOf(int day)
{
    // Days back from 2024-02-01, as "YYYYMMDD".
    static const int monthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int y = 2024, m = 2, d = 1;
    // Steps back one day at a time: day 1 is 20240131, day 31 is 20240101 and day 32 crosses the
    // year to 20231231. February loses its 29th day when the year does not divide by 4.
    for (int i = 0; i < day; ++i) {
        if (--d == 0) {
            if (--m == 0) {
                m = 12;
                --y;
            }
            d = monthDays[m - 1] - (m == 2 && y % 4 != 0 ? 1 : 0);
        }
    }
    char text[9];
    std::snprintf(text, sizeof text, "%04d%02d%02d", y, m, d);
    return text;
}

} // namespace

void writeSite(const QString &folder, const SiteSize &size)
{
    test::writeTillData(folder);

    // Sales summary: categories 1, 8, 5, 7, 4, 2 and 3 share the rows.
    struct Block {
        const char *categ;
        int count;
    };
    // Category 5 takes what the fixed blocks leave: they add up to 1,500, so the default 2,000
    // gives it 500 rows. A trsumRows under 1,500 leaves it empty, and the 1,500 fixed rows are
    // still written.
    const int rest = std::max(0, size.trsumRows - 900 - 99 - 400 - 24 - 40 - 37);
    const Block blocks[] = {{"1", 900}, {"8", 99}, {"5", rest}, {"7", 400}, {"4", 24}, {"2", 40}, {"3", 37}};
    std::vector<std::pair<std::string, int>> rows;
    for (const Block &b : blocks)
        for (int i = 1; i <= b.count; ++i)
            rows.emplace_back(b.categ, i);
    fillTable(folder, "TRSUM100.DBF", int(rows.size()), [&rows](dbf::DbfTable &t, int n) {
        const auto &[categ, number] = rows[std::size_t(n)];
        t.setText("CATEG", categ);
        // Categories 2 and 3 number with at least two digits, so 7 is stored as "07" behind three
        // spaces; in categories 1 and 5 it is "7" behind four.
        t.setText("NUMBR", padLeft(categ == "2" || categ == "3" || categ == "9" ? (number < 10 ? "0" : "") +
                                                                                      std::to_string(number)
                                                                                : std::to_string(number),
                                   5));
        t.setText("DESCRIP", "Row " + categ + "/" + std::to_string(number));
        for (const char *period : {"YES", "WTD", "MTD", "YTD"}) {
            t.setText(std::string("Q") + period, num(number % 7 + 1));
            t.setText(std::string("D") + period, num(long(number) * 1234 + 99, 2));
            t.setText(std::string("GST") + period, num(long(number) * 112, 2));
        }
    });
    rebuild(folder, "TRSUM100.DBF", storeIndexes(TrSumIndexes(), "100"));

    fillTable(folder, "PLU__100.DBF", size.items, [&size](dbf::DbfTable &t, int n) {
        t.setText("PLU_NUM", std::to_string(100000 + n));
        t.setText("CAPTION", "Item number " + std::to_string(n));
        t.setText("DEPT", std::to_string(n % 900 + 1));
        t.setText("GROUP", std::to_string(n % 99 + 1));
        t.setText("PRICE1", num(n % 5000 + 100, 2));
        // Spreads the sold items evenly: 100,000 items with 20,000 sold gives 5, so items 0, 5, 10
        // and so on are sold. The division rounds down, so the sold count can exceed soldItems.
        // The inner max prevents division by zero, the outer one a zero modulus below.
        const int every = std::max(1, size.items / std::max(1, size.soldItems));
        // The codes wrap within S0 to S(soldStockRows - 1), the records the stock table marks as
        // sold, so soldStockRows should not exceed stockRows. The test also keeps the modulus from
        // being zero.
        if (n % every == 0 && size.soldStockRows > 0) {
            t.setText("STOKCODE", "S" + std::to_string(n % size.soldStockRows));
            t.setText("QTYPERSALE", "1");
            t.setText("DCOSTP_YES", num(long(n % 9 + 1) * 50, 2));
        }
        if (n % every == 0)
            for (const char *period : {"YES", "WTD", "MTD", "YTD"}) {
                // All four periods get the same figures, with the amount equal to quantity times
                // PRICE1: item 5 sells 6 at 1.05, giving 6.30.
                t.setText(std::string("QSALEP_") + period, num(n % 9 + 1));
                t.setText(std::string("DSALEP_") + period, num(long(n % 9 + 1) * (n % 5000 + 100), 2));
            }
    });
    rebuild(folder, "PLU__100.DBF", storeIndexes(PluIndexes(), "100"));

    fillTable(folder, "STOCK10_.DBF", size.stockRows, [&size](dbf::DbfTable &t, int n) {
        t.setText("STOKCODE", "S" + std::to_string(n));
        t.setText("STKDESCR", "Stock " + std::to_string(n));
        t.setText("TOTALSTOCK", std::to_string(n % 100));
        // Only the first soldStockRows records carry sales, the same range the item callback
        // points at.
        if (n < size.soldStockRows) {
            t.setText("UNITSRATIO", "1");
            t.setText("LASTCOST", num(n % 500 + 10, 2));
            t.setText("AVGCOST", num(n % 500 + 10, 2));
            t.setText("QSALES_YES", num(n % 9 + 1));
            t.setText("DSALES_YES", num(long(n % 9 + 1) * 300, 2));
            t.setText("DCOSTS_YES", num(long(n % 9 + 1) * 50, 2));
        }
    });
    rebuild(folder, "STOCK10_.DBF", storeIndexes(StockIndexes(), "10_"));

    fillTable(folder, "TRACKER.DBF", size.trackerRows, [](dbf::DbfTable &t, int n) {
        t.setText("ACCOUNTNUM", std::to_string(500000 + n));
        t.setText("SURNAME", "Shopper " + std::to_string(n));
        t.setText("DOLLAVAIL", num(n % 2000, 2));
        t.setText("TTL_PU_AMT", num(long(n) * 1000, 4));
    });
    rebuild(folder, "TRACKER.DBF", generalIndexes("TRACKER.DBF"));

    fillTable(folder, "POSHEAD.DBF", size.posHeadRows, [](dbf::DbfTable &t, int n) {
        t.setText("NUMBER", padLeft(std::to_string(n + 1), 9));
        t.setText("TR_TYPE", "PUR");
        // Dates run backwards as numbers rise, from 20240201 for the first header to 20230202 for
        // the 365th, then start again.
        t.setText("INVDATE", dateOf(n % 365));
        t.setText("TRN_TIME", "12:00");
        t.setText("CLERK", "7");
        t.setText("TERMINAL", "001");
        t.setText("STORNUM", "100");
        t.setText("INVTOTAL", num(n % 10000 + 100, 2));
    });
    rebuild(folder, "POSHEAD.DBF", generalIndexes("POSHEAD.DBF"));

    const int linesPerHead = std::max(1, size.posLineRows / std::max(1, size.posHeadRows));
    fillTable(folder, "POSLINE.DBF", size.posLineRows, [linesPerHead](dbf::DbfTable &t, int n) {
        // Padded to 9 just as in POSHEAD, so that the two NUMBER fields match.
        t.setText("NUMBER", padLeft(std::to_string(n / linesPerHead + 1), 9));
        t.setText("TRSNUM", std::to_string(n / linesPerHead + 1));
        t.setText("CLERK", "    7");
        t.setText("CODE", std::to_string(100000 + n % 100000));
        t.setText("DESC", "Item number " + std::to_string(n % 100000));
        t.setText("QTY", "1");
        t.setText("PRICE", num(n % 5000 + 100, 2));
        t.setText("LINETOT", num(n % 5000 + 100, 2));
    });
    rebuild(folder, "POSLINE.DBF", generalIndexes("POSLINE.DBF"));

    fillTable(folder, "TRSSA100.DBF", size.archiveDays * size.archiveSumRowsPerDay, [&size](dbf::DbfTable &t, int n) {
        // Rows lie in blocks of one day: at 200 a day, row 200 is day 1, row 0, dated 20240130. A
        // daily size of 0 makes the row count 0, so this division is never reached.
        const int day = n / size.archiveSumRowsPerDay, row = n % size.archiveSumRowsPerDay;
        t.setText("CATEG", std::to_string(row % 9 + 1));
        t.setText("NUMBR", padLeft(std::to_string(row + 1), 5));
        t.setText("DESCRIP", "Row " + std::to_string(row));
        t.setText("QYES", num(row % 7 + 1));
        t.setText("DYES", num(long(row) * 1234, 2));
        t.setText("TR_DATE", dateOf(day + 1));
        t.setText("STORE", "100");
    });
    fillTable(folder, "PLUSA100.DBF", size.archiveDays * size.archiveItemRowsPerDay, [&size](dbf::DbfTable &t, int n) {
        const int day = n / size.archiveItemRowsPerDay, row = n % size.archiveItemRowsPerDay;
        // The step of 37 scatters the codes over the item range, row 3 giving 100111, and repeats
        // none within a day of up to 100,000 rows.
        t.setText("PLU_NUM", std::to_string(100000 + row * 37 % 100000));
        t.setText("CAPTION", "Item number " + std::to_string(row));
        t.setText("DSALEP_YES", num(long(row % 9 + 1) * 250, 2));
        t.setText("QSALEP_YES", num(row % 9 + 1));
        t.setText("TR_DATE", dateOf(day + 1));
        t.setText("STORE", "100");
    });
    rebuild(folder, "PLUSA100.DBF", storeIndexes(PluArchiveIndexes(), "100"));
}

} // namespace norvik::bench
