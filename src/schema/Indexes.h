#pragma once

// The index files of the per-store tables: each one's stem (the store number or stock key follows
// it: "TRNUM" gives "TRNUM101.NTX", "STCOD" gives "STCOD10_.NTX") and key expression. The server
// builds them all at a reindex; the till attaches them when it opens the table. An optional index
// is kept where it exists and never required. The general tables' index files are in TableDefs.h.
// Constant data: safe from any thread; nothing here opens a file.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace norvik {

struct IndexSpec {
    const char *stem;
    const char *key;
    bool optional = false;
};

// TRSUMxxx: TRNUM (category + number, the summary's order) and the optional TRNAM (description).
std::span<const IndexSpec> TrSumIndexes();
// PLU__xxx: caption, stock code, update flag, number forms, random id, last change.
std::span<const IndexSpec> PluIndexes();
// PLUSAxxx: the item sales archive.
std::span<const IndexSpec> PluArchiveIndexes();
// STOCKxx_: code, description, supplier, group.
std::span<const IndexSpec> StockIndexes();
// STLOGxx_: the stock log by code and by date.
std::span<const IndexSpec> StockLogIndexes();

// The index file names of a list for a store number or stock key ("101", "10_"): each stem followed
// by the suffix and ".NTX". Optional indexes are listed only when withOptional is set.
std::vector<std::string> IndexFileNames(std::span<const IndexSpec> specs, std::string_view suffix,
                                        bool withOptional);
// The optional ones alone.
std::vector<std::string> OptionalIndexFileNames(std::span<const IndexSpec> specs, std::string_view suffix);

} // namespace norvik
