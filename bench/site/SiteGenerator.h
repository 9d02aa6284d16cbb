#pragma once

// A site of store 100 for the report benchmarks (end-of-period, Z, date-to-date, journal), written
// through the DBF engine over the till's fixture data: the sales summary, the item table (a share
// sold in the day), stock, shoppers, transaction headers and lines with their indexes, and a year
// of daily archives. Values are made from the row numbers, so every run writes the same site.

#include <QString>

namespace norvik::bench {

struct SiteSize {
    int trsumRows = 2000;
    int items = 100000;
    int soldItems = 20000;
    int stockRows = 10000;
    int trackerRows = 10000;
    int posHeadRows = 100000;
    int posLineRows = 500000;
    int archiveDays = 365;
    // Rows of each archived day in the sales-summary and item archives.
    int archiveSumRowsPerDay = 200;
    int archiveItemRowsPerDay = 500;
    // Stock records sold in the day (their day columns set, the sold items pointing at them);
    // 0 leaves stock unsold and items without a stock code.
    int soldStockRows = 0;
};

// The size, or in a smoke run (BenchTiming.h) the same tables with a few thousand rows at most (the
// sales summary, which holds the clerks, whole).
SiteSize siteSized(SiteSize full = {});

// Writes the site into folder (made when missing). Throws std::runtime_error or dbf::DbfError.
void writeSite(const QString &folder, const SiteSize &size = {});

} // namespace norvik::bench
