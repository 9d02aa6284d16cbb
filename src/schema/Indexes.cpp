/*
 * Keeps the stem and key expression of each per-store index in constant arrays, hands these out as
 * spans that stay valid for the whole run, and turns a span and a suffix into file names. Both
 * name functions go through names(), which keeps the order of the array.
 */
#include "schema/Indexes.h"

namespace norvik {

namespace {

const IndexSpec TrSum[] = {{"TRNUM", "(categ+numbr)"}, {"TRNAM", "UPPER(DESCRIP)", true}};

// PLNML sets the number to the left and PLNUL to the right of 16 characters. As text, "100" sorts
// before "99" in the first and after it in the second.
const IndexSpec Plu[] = {
    {"CAPTN", "Upper(caption)"},
    {"PSTCD", "stokcode"},
    {"UPDFL", "Descend(updateflag)"},
    {"PLNUM", "Upper(plu_num)+pstatus"},
    {"PLNML", "PadR(LTrim(Upper(plu_num)),16)"},
    {"PLNUL", "PadL(AllTrim(Upper(plu_num)),16)"},
    {"RNDID", "rndmid"},
    {"PLCHG", "lastchange"},
};

const IndexSpec PluArchive[] = {{"PLUSA", "PLU_NUM+DTOS(TR_DATE)"}};

const IndexSpec Stock[] = {
    {"STCOD", "Upper(stokcode)"},
    {"SDESC", "Upper(stkdescr)"},
    {"SSUPC", "Upper(sup_code)+Upper(stkgroup)+Upper(stokcode)"},
    {"SGRUP", "upper(stkgroup)+upper(stokcode)"},
    {"SGRDE", "upper(stkgroup)+upper(stkdescr)"},
    {"SSCDE", "Upper(supstokcod)"},
    {"SSNAM", "Upper(supstokcod) + Upper(stkdescr)"},
};

const IndexSpec StockLog[] = {
    {"STLOG", "UPPER(STKCODE) + DTOS(TRDATE)"},
    {"STTRN", "DTOS(TRDATE) + UPPER(STKCODE) + UPPER(TRTYPE)"},
};

std::vector<std::string> names(std::span<const IndexSpec> specs, std::string_view suffix, bool required,
                               bool optional)
{
    // An entry's own optional mark decides which flag applies to it: for TrSum and "101", required
    // alone gives TRNUM101.NTX and optional alone TRNAM101.NTX.
    std::vector<std::string> files;
    for (const IndexSpec &i : specs)
        if (i.optional ? optional : required)
            files.push_back(std::string(i.stem) + std::string(suffix) + ".NTX");
    return files;
}

} // namespace

std::span<const IndexSpec> TrSumIndexes() { return TrSum; }
std::span<const IndexSpec> PluIndexes() { return Plu; }
std::span<const IndexSpec> PluArchiveIndexes() { return PluArchive; }
std::span<const IndexSpec> StockIndexes() { return Stock; }
std::span<const IndexSpec> StockLogIndexes() { return StockLog; }

std::vector<std::string> IndexFileNames(std::span<const IndexSpec> specs, std::string_view suffix,
                                        bool withOptional)
{
    return names(specs, suffix, true, withOptional);
}

std::vector<std::string> OptionalIndexFileNames(std::span<const IndexSpec> specs, std::string_view suffix)
{
    return names(specs, suffix, false, true);
}

} // namespace norvik
