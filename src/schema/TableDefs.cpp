// Every table of a site in one place: the server's checked lists, the further fields the till and
// the back office write into the same tables, and the rows a new table starts with.
#include "schema/TableDefs.h"

#include <algorithm>
#include <cctype>

namespace norvik {

namespace {

using Specs = std::vector<std::string>;
using K = TableDef::Kind;

// "PRE1;T;LEN;DEC" .. "PREn;T;LEN;DEC"
Specs numbered(const std::string &prefix, int from, int to, const std::string &rest)
{
    // Both ends are included, and a from above to gives an empty list. A DBF field name has room
    // for 10 characters, so a nine-letter prefix such as LBYCOFSAL can be numbered up to 9 and no
    // further.
    Specs s;
    for (int i = from; i <= to; ++i)
        s.push_back(prefix + std::to_string(i) + rest);
    return s;
}

// One field per period suffix: PREYES, PREWTD, PREMTD, PREYTD (or with "_" in front of the suffix).
Specs periods(const std::string &prefix, const std::string &rest)
{
    // All four specs get the same type and width. The suffix takes three characters, which leaves
    // at most seven for the prefix, as in DSALEP_YES.
    Specs s;
    for (const char *p : {"YES", "WTD", "MTD", "YTD"})
        s.push_back(prefix + p + rest);
    return s;
}

// Concatenates the parts in the order given and drops no duplicates. That order becomes the field
// order on disk, because CreateTable() passes the joined list on as it stands.
Specs join(std::initializer_list<Specs> parts)
{
    Specs all;
    for (const Specs &p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Builds one definition from two field lists: server for the checked fields, more for the further
// ones. site is both together, server first, and is what fields() and CreateTable() work from.
// rows are the records a new file starts with.
TableDef def(std::string component, std::string file, K kind, Specs server, Specs more = {},
             std::vector<TableDef::Row> rows = {})
{
    TableDef d;
    d.component = std::move(component);
    d.file = std::move(file);
    d.kind = kind;
    // site has to be joined before the next line moves server away; the other way round it would
    // lack the server's fields.
    d.site = join({server, more});
    d.server = std::move(server);
    d.rows = std::move(rows);
    return d;
}

Specs logicals(std::initializer_list<const char *> names)
{
    Specs s;
    for (const char *n : names)
        s.push_back(std::string(n) + ";L;1;0");
    return s;
}

// Lists the tables that exist once per site, under fixed file names. In these calls K::Full goes
// with a single field list, so site equals server there, and K::None goes with an empty server
// list.
std::vector<TableDef> makeGeneral()
{
    std::vector<TableDef> t;

    t.push_back(def("tAutoText", "AUTOTEXT.DBF", K::Full, {"CODE;N;3;0", "REASON;C;40;0"}));

    // The length of an N field includes the sign and the decimal point, so CURRENTBAL with N;12;2
    // reaches 999999999.99 but only -99999999.99 below zero. The same counting applies to every N
    // spec in these lists.
    t.push_back(def("tDebtors", "DEBTORS.DBF", K::Required,
                    {"INVNAME;C;20;0", "LIMIT;N;8;0", "STOPCREDIT;L;1;0", "CNAME;C;40;0", "TNAME;C;40;0",
                     "ADDR1;C;40;0", "ADDR2;C;40;0", "CITY;C;30;0", "PADDR1;C;40;0", "PADDR2;C;40;0",
                     "PCITY;C;30;0", "DELIVER;C;1;0", "STARTPLU;C;16;0", "ENDPLU;C;16;0", "ONLYFROM;C;3;0",
                     "ONWATCH;L;1;0", "EMLINVOICE;C;30;0", "EMLSTATMNT;C;30;0"},
                    {"ACCOUNTNUM;C;16;0", "SHRTNAME;C;16;0", "CONTACT;C;50;0", "COMMENT;C;60;0",
                     "COMMENTS3;C;30;0", "PCODE;C;4;0", "PHONE;C;13;0", "FAX;C;13;0", "PRICELVL;C;1;0",
                     "DISC;N;6;2", "CURRENTBAL;N;12;2", "TERMS;C;2;0", "UPD;L;1;0", "LST_PU_AMT;N;12;2",
                     "LST_PU_DTE;D;8;0", "LASTDRAWER;C;25;0", "LASTBANK;C;10;0", "LASTBRANCH;C;10;0"}));

    t.push_back(def("tHappyHour", "HAP_HOUR.DBF", K::Full,
                    {"STORENUM;C;3;0", "CATEGORY;C;20;0", "ACTIVE;L;1;0", "DAYS;C;7;0", "START;C;4;0",
                     "END;C;4;0", "PRICE;N;1;0", "MAINMENU;C;5;0"}));

    t.push_back(
        def("tInvHead", "INVHEAD.DBF", K::Required,
            {"ORDERNO;C;20;0", "AGENT;C;20;0", "BALANCE;N;10;2", "ACCBAL;N;10;2", "PAYMETH;C;5;0",
             "CUSTNAME;C;8;0", "STORE;C;3;0", "DELTOPERSN;C;30;0", "USERDEF1;C;25;0"},
            {"NUMBER;C;10;0", "CUSTOMER;C;16;0", "CLERK;C;5;0", "INVTOTAL;N;12;2", "OWING;N;12;2",
             "TR_TYPE;C;3;0", "INVDATE;D;8;0", "ENTRYDATE;D;8;0", "DATASRCE;C;1;0", "DELADDR1;C;40;0",
             "DELADDR2;C;40;0", "DELADDR3;C;40;0", "DELADDR4;C;40;0", "PRINTED;L;1;0", "DESC;C;20;0"}));

    t.push_back(def("tNexTrans", "NEXTRANS.DBF", K::Full, {"NUMBER;N;9;0", "PIZZA;N;3;0"}, {},
                    {{{"NUMBER", "0"}, {"PIZZA", "0"}}}));

    t.push_back(
        def("tOfferName", "OFF_NAME.DBF", K::Full, {"OFFERNAME;C;25;0", "STORE;C;3;0", "MIXID;C;2;0"}));

    t.push_back(def("tOffers", "OFFERS.DBF", K::Full,
                    {"OFFERNAME;C;25;0", "TYPE;N;2;0",     "VIP;L;1;0",    "STORE;C;3;0",   "OFFERID;C;2;0",
                     "MIX1;C;2;0",       "MIX2;C;2;0",     "DISC;N;5;2",   "DOLLARS;N;8;2", "AFTER;N;2;0",
                     "UNTIL;N;2;0",      "CHEAPEST;L;1;0", "MAXQTY;N;2;0", "MON;L;1;0",     "TUE;L;1;0",
                     "WED;L;1;0",        "THU;L;1;0",      "FRI;L;1;0",    "SAT;L;1;0",     "SUN;L;1;0"}));

    // Card amounts and card numbers come as two blocks, CCARD1_AMT to CCARD6_AMT and then
    // CCARD1_NUM to CCARD6_NUM, not in pairs. The six slots match the six entries of
    // trsum::CardNumbers, so a seventh would need a change in both places.
    t.push_back(
        def("tPosHead", "POSHEAD.DBF", K::Required,
            {"FS_AMT;N;9;2", "VOUCH_AMT;N;9;2", "CHANGE_AMT;N;9;2", "CASHOUT;N;9;2", "SURCH_AMT;N;9;2",
             "SALE_ID;C;16;0", "TIP_AMT;N;9;2", "USERDEF1;C;25;0", "DRAWER;C;16;0"},
            join({{"NUMBER;C;9;0", "TR_TYPE;C;3;0", "INVDATE;D;8;0", "TRN_TIME;C;5;0", "CLERK;C;5;0",
                   "TERMINAL;C;3;0", "STORNUM;C;3;0", "INVTOTAL;N;12;2", "CASH_AMT;N;9;2", "CHQ_AMT;N;9;2",
                   "CHQ_NUM;C;12;0"},
                  numbered("CCARD", 1, 6, "_AMT;N;9;2"),
                  numbered("CCARD", 1, 6, "_NUM;C;16;0"),
                  {"CUSTOMER;C;40;0", "COMMENT;C;50;0", "DEBTOR_ACC;C;16;0", "LAYBY_ACC;C;9;0",
                   "ORDERNO;C;20;0"}})));

    t.push_back(def("tPosLine", "POSLINE.DBF", K::Required,
                    {"CODE;C;16;0",    "TRSNUM;C;12;0",  "DESC;C;40;0", "CLERK;C;5;0",    "TIME;C;4;0",
                     "QTY;N;10;3",     "PRICE;N;10;4",   "LEVEL;N;1;0", "DISCOUNT;N;6;2", "DISCRATE;N;2;0",
                     "STAX;N;1;0",     "DEPT;N;3;0",     "GROUP;N;2;0", "LINETOT;N;12;2", "PRTPRICE;L;1;0",
                     "STORENUM;C;3;0", "TERMINAL;C;3;0", "LCOND;L;1;0", "LPREP;L;1;0",    "LRED;L;1;0",
                     "PSTATUS;C;2;0"},
                    {"NUMBER;C;9;0", "TRDNUM;C;10;0"}));

    // The last argument is a list of one empty row, not an empty list: CreateTable() appends and
    // posts a record without setting a field, so the new table starts with one record instead of
    // none.
    t.push_back(def("tPosSetup", "POSSETUP.DBF", K::Required, {"ROOMCHGPTH;C;30;0"},
                    join({{"ROOMCHTYPE;C;10;0"}, numbered("LBYCOFSAL", 1, 8, ";C;40;0")}), {{}}));

    t.push_back(def("tPrntCode", "PRNTCODE.DBF", K::Required,
                    {"NAME;C;24;0", "BLANK;N;3;0", "C;C;24;0", "O;C;24;0", "B1;C;24;0", "B0;C;24;0",
                     "R1;C;24;0", "R0;C;24;0", "I1;C;24;0", "I0;C;24;0", "D1;C;24;0", "D0;C;24;0",
                     "T1;C;24;0", "T0;C;24;0", "L;C;24;0"}));

    t.push_back(
        def("tPrntPort", "PRNTPORT.DBF", K::Full,
            {"FILENAME;C;8;0", "PORTTYPE;C;1;0", "PORTNAME;C;5;0", "PORTDESC;C;40;0", "PORTPATH;C;80;0",
             "PORTSTATUS;C;1;0", "PORTPAR1;C;10;0", "PORTPAR2;C;10;0", "PORTID;C;10;0", "REDIR;C;8;0"}));

    {
        // Report definitions: rows 1 to 5 the configurable reports of the reports menu, row 6 the
        // date-to-date report.
        const char *names[] = {"End of Day",  "End of Week",      "End of Month",
                               "End of Year", "Custom Report #5", "Date To Date"};
        // These arrays run parallel to names: entry i of each belongs to row i + 1. Row 5, for
        // example, is "Custom Report #5" with RTYPE D and XORZ X, while row 6 has both blank.
        // Another report needs an entry in all three arrays and a higher bound in the loop.
        const char *periodsOf[] = {"D", "W", "M", "Y", "D", ""};
        const char *kinds[] = {"Z", "Z", "Z", "Z", "X", ""};
        std::vector<TableDef::Row> rows;
        for (int i = 0; i < 6; ++i) {
            // Values are given as text whatever the field's type, since CreateTable() stores them
            // with setText(): "0" for the numeric ORDERBY, "T" for the logicals below.
            TableDef::Row r{
                {"RNAME", names[i]}, {"RTYPE", periodsOf[i]}, {"XORZ", kinds[i]}, {"ORDERBY", "0"}};
            // These nine logicals start true in each row. The others, such as DPT_0 or PLU_N, are
            // not set here and keep what append() leaves in them.
            for (const char *f : {"DPTSALES", "GROUPS", "OFFERS", "SALES_SUM", "TRANS_SUM", "TIMESALES",
                                  "CLERKSALES", "DEBTSALES", "PLUSALES"})
                r.emplace_back(f, "T");
            rows.push_back(std::move(r));
        }
        t.push_back(
            def("tReports", "REPORTS.DBF", K::Required,
                {"GROUPS;L;1;0", "GROUP_0;L;1;0", "GROUP_C;L;1;0", "GROUP_R;L;1;0", "OFFERS;L;1;0",
                 "OFFER_0;L;1;0", "OFFER_C;L;1;0", "OFFER_R;L;1;0", "ORDERBY;N;1;0"},
                join({{"RNAME;C;20;0", "RTYPE;C;1;0", "XORZ;C;1;0"},
                      logicals({"DPTSALES",  "DPT_0",   "DPT_R",     "DPT_C",   "SALES_SUM",  "SALES_0",
                                "SALES_R",   "SALES_C", "TRANS_SUM", "TRANS_0", "TRANS_R",    "TRANS_C",
                                "TIMESALES", "TIME_0",  "TIME_R",    "TIME_C",  "CLERKSALES", "CLERK_0",
                                "CLERK_R",   "CLERK_C", "DEBTSALES", "DEBT_0",  "DEBT_R",     "DEBT_C",
                                "PLUSALES",  "PLU_0",   "PLU_R",     "PLU_C",   "PLU_N"})}),
                std::move(rows)));
    }

    TableDef repPlu = def(
        "tRepPLU", "REPPLU.DBF", K::Required,
        {"PLU_NUM;C;16;0", "CAPTION;C;40;0", "DSALEP;N;13;2", "QSALEP;N;13;2", "DEPT;N;3;0", "GROUP;N;2;0"});
    // def() has no parameter for rebuildEmpty, so it is set on the local object. This must come
    // before push_back(), which copies the object as it is at that moment.
    repPlu.rebuildEmpty = true;
    t.push_back(repPlu);

    TableDef repTrSum = def("tRepTrSum", "REPTRSUM.DBF", K::Full,
                            {"CATEG;C;1;0", "NUMBR;C;5;0", "DESCRIP;C;20;0", "QTY;N;13;2", "DOLL;N;13;2",
                             "DISCD;N;10;2", "SALEQ;N;13;2", "GST;N;12;2", "TIP;N;13;2"});
    repTrSum.rebuildEmpty = true;
    t.push_back(repTrSum);

    t.push_back(def("tSerials", "SERIALS.DBF", K::Required,
                    {"INV_NUM;C;10;0", "SER_DATE;D;8;0", "USERDEF1;C;16;0", "USERDEF2;C;16;0",
                     "PRODCODE;C;16;0", "PRODDESC;C;40;0", "AMOUNT;N;11;2", "PERIOD;C;10;0"}));

    t.push_back(def("tSurcharge", "SURCHRG.DBF", K::Full, {"STORE;C;3;0", "DATE;D;8;0", "PERC;N;5;1"}));

    t.push_back(def("tTracker", "TRACKER.DBF", K::Required,
                    {"EXP_DATE;D;8;0", "DELIVERY;C;35;0", "OFFRITEM;N;4;0", "EMAIL;C;45;0"},
                    {"ACCOUNTNUM;C;16;0", "TITLE;C;10;0", "SURNAME;C;25;0", "FIRSTNAME;C;20;0",
                     "ADDR1;C;25;0", "ADDR2;C;25;0", "CITY;C;14;0", "PCODE;C;4;0", "PHONE;C;13;0",
                     "CLUB;C;10;0", "MESSAGE;C;25;0", "BIRTHDAY;D;8;0", "SINCE;D;8;0", "LST_PU_DTE;D;8;0",
                     "LST_PU_AMT;N;12;2", "LST_PU_NUM;N;6;0", "TTL_PU_AMT;N;14;4", "DOLLAVAIL;N;10;2"}));

    t.push_back(def("tTrackLog", "TRACKLOG.DBF", K::Required, {"AMOUNT;N;10;4", "QTY;N;10;3"},
                    {"ACCOUNTNUM;C;16;0", "SALEDATE;D;8;0", "DOCKET;C;12;0", "PRODCODE;C;16;0",
                     "GROUP;N;3;0", "DESCRIPTIO;C;40;0"}));

    t.push_back(def("tTLEXMenu", "TLEXMENU.DBF", K::Required,
                    {"MENU_NO;C;5;0", "ITEM_NO;C;3;0", "TITLE;C;40;0", "L_PLU;L;1;0", "PLU_NUM;C;16;0",
                     "IMAGE;C;30;0", "SHAPE;C;30;0", "STYLE;C;1;0", "FG_COLOUR;N;3;0", "BG_COLOUR;N;3;0",
                     "CAPTION;C;40;0", "MIN;N;2;0", "MAX;N;2;0", "FLAGS;C;3;0"}));

    t.push_back(def("tBanking", "BANKING.DBF", K::Required,
                    {"CHQNUM;C;10;0", "BANK;C;10;0", "BRANCH;C;10;0", "PAYMETH;C;10;0", "AMOUNT;N;10;2",
                     "DRAWER;C;25;0", "CUSTOMER;C;6;0", "TIME;C;8;0", "STOR;C;3;0"}));

    t.push_back(def("tPayLog", "ARPAYLOG.DBF", K::Required,
                    {"PAYDATE;D;8;0", "CUSTOMER;C;16;0", "INVNUMBER;C;10;0", "AMOUNT;N;10;2",
                     "TOTALPAY;N;10;2", "PAYNUMBER;C;10;0"}));

    // Tables the server holds no definition for: created for a new site only.
    t.push_back(def("", "INVLINE.DBF", K::None, {},
                    {"INVNUM;C;10;0", "ITEMCODE;C;16;0", "DESC;C;40;0", "QTY;N;10;3", "PRICE;N;10;4",
                     "DISCOUNT;N;6;2", "PTAX;N;6;2", "TAXPRICE;N;10;4"}));
    // The empty component keeps this table, like the others of this group, out of reach of
    // FindTableDef(). FindGeneralTableDef() and FindTableDefForFile() go by file name and do find
    // it.
    t.push_back(def("", "LAYBYHED.DBF", K::None, {},
                    {"NUMBER;C;9;0", "CUSTOMER;C;16;0", "INVDATE;D;8;0", "INVTOTAL;N;12;2", "OWING;N;12;2",
                     "GSTAMOUNT;N;12;2", "CLERK;C;5;0"}));
    t.push_back(def("", "CLUB.DBF", K::None, {},
                    join({{"CLUB;C;10;0", "CLUBDESC;C;25;0", "DISC;N;6;2", "PRICELEVEL;N;1;0",
                           "CLUBPTS;N;6;0", "CLUBREWRD;N;6;0", "CLUBDOLL;N;8;2"},
                          numbered("MESSAGE", 1, 5, ";C;30;0")})));
    // TAX0 is written out because it has no decimals, while TAX1 to TAX5 share N;6;2 and can be
    // numbered. The one starting row sets only NEXTINV, to 1.
    t.push_back(def("", "O7SETUP.DBF", K::None, {},
                    join({{"OWNERNAME;C;40;0", "ADDR1;C;40;0", "ADDR2;C;40;0", "ADDR3;C;40;0", "PCODE;C;4;0",
                           "PHONE;C;20;0", "FAX;C;20;0", "EMAILADDR;C;50;0"},
                          numbered("NAMEPRICE", 1, 6, ";C;15;0"),
                          {"WARRANTY1;C;16;0", "WARRANTY2;C;16;0", "TAX0;N;6;0"},
                          numbered("TAX", 1, 5, ";N;6;2"),
                          {"NEXTINV;N;7;0"}}),
                    {{{"NEXTINV", "1"}}}));
    t.push_back(def("", "STORLIST.DBF", K::None, {}, {"STORENUM;C;3;0", "STORE_ID;C;40;0"}));
    t.push_back(
        def("", "RPCONSEC.DBF", K::None, {}, numbered("CONSEC", 1, 5, ";N;5;0"),
            {{{"CONSEC1", "0"}, {"CONSEC2", "0"}, {"CONSEC3", "0"}, {"CONSEC4", "0"}, {"CONSEC5", "0"}}}));
    t.push_back(def("", "BUYLIST.DBF", K::None, {}, {"QTY;N;8;2", "ITEM;C;60;0"}));
    return t;
}

// Lists the tables that exist once per store or stock key. A lower-case x in a file name is a
// placeholder, which fileFor() fills in and FindTableDefForFile() matches with any character. An
// upper-case X, as in TLEXMENU.DBF, is an ordinary letter, so placeholders must stay lower-case.
std::vector<TableDef> makeStore()
{
    std::vector<TableDef> t;

    t.push_back(def("tTable", "TABLExxx.DBF", K::Full,
                    {"ID;N;4;0", "NAME;C;16;0", "STAT;C;1;0", "STATX;C;1;0", "RESVD;C;25;0", "VALUE;N;10;2",
                     "DISPTEXT;C;25;0"}));

    t.push_back(def(
        "tClerk", "CLERKxxx.DBF", K::Full,
        {"ID;N;4;0", "CLKID;C;5;0", "ON_DATE;D;8;0", "ON_TIME;C;4;0", "OFF_DATE;D;8;0", "OFF_TIME;C;4;0"}));

    // The tip fields widen with the period, from at most 999999.99 in TIPYES to 999999999.99 in
    // TIPYTD. periods() gives its four fields one width, so these are written out.
    t.push_back(def("tTrSum", "TRSUMxxx.DBF", K::Required,
                    join({numbered("P", 1, 20, ";C;16;0"),
                          {"TIPYES;N;9;2", "TIPWTD;N;10;2", "TIPMTD;N;11;2", "TIPYTD;N;12;2"}}),
                    join({{"CATEG;C;1;0", "NUMBR;C;5;0", "DESCRIP;C;20;0", "ACTIVE;L;1;0"},
                          periods("Q", ";N;13;2"),
                          periods("D", ";N;13;2"),
                          periods("GST", ";N;12;2"),
                          periods("DISCD", ";N;12;2"),
                          periods("SALEQ", ";N;13;2"),
                          numbered("WEEK", 1, 5, ";N;13;2")})));

    // DATE is a character field of eight here, unlike the date fields STARTDATE and ENDDATE, so it
    // is read and written as text. Prices have four decimals, the same 1/10000 step as Currency,
    // and need no rounding when stored.
    t.push_back(
        def("tSuspend", "SUSP_xxx.DBF", K::Required,
            {"NAME;C;16;0",      "CLERK;C;5;0",    "TIME;C;4;0",     "DATE;C;8;0",       "MENU;C;5;0",
             "CODE;C;16;0",      "DESCR;C;40;0",   "QTY;N;9;4",      "PRICE;N;10;4",     "DISCOUNT;N;10;4",
             "DISCRATE;N;2;0",   "KPQTY;N;9;4",    "STATUS;N;5;0",   "ACCOUNT;C;16;0",   "COVERS;N;2;0",
             "STOCKCODE;C;16;0", "PRICE1;N;10;4",  "PRICE2;N;10;4",  "PRICE3;N;10;4",    "PRICE4;N;10;4",
             "PRICE5;N;10;4",    "PRICE6;N;10;4",  "LEVEL;N;1;0",    "QTYPERSALE;N;9;4", "LDISC;L;1;0",
             "LCALC;L;1;0",      "LDESC;L;1;0",    "LCOND;L;1;0",    "LPREP;L;1;0",      "LRED;L;1;0",
             "KP1;L;1;0",        "KP2;L;1;0",      "KP3;L;1;0",      "KP4;L;1;0",        "KP5;L;1;0",
             "DEPT;N;3;0",       "GROUP;N;2;0",    "STUBS;N;1;0",    "TAX;N;1;0",        "PSTATUS;C;2;0",
             "KPORDER;N;2;0",    "MIX;C;2;0",      "NOTELEN;N;5;0",  "LVALD;L;1;0",      "SPECIAL1;N;10;4",
             "STARTDATE;D;8;0",  "ENDDATE;D;8;0",  "LINETOT;N;11;4", "ITEMNUM;N;4;0",    "TAKEAWAY;C;3;0",
             "SEAT;C;3;0",       "W_USER1;C;16;0", "W_USER2;C;16;0", "W_PERIOD;C;10;0"}));

    // KPCaption is in mixed case, but field() finds it under KPCAPTION as well, because sameText()
    // ignores case. NOTES is a memo field: its 10 characters refer to a block in the memo file
    // beside the table, where the text itself lies.
    t.push_back(def("tPLU__", "PLU__xxx.DBF", K::Required,
                    {"CAPTION;C;40;0", "MIXMATCH;C;2;0", "MENU1;C;16;0", "MENU2;C;16;0", "MENU3;C;16;0",
                     "MENU4;C;16;0", "COUNTDOWN;L;1;0", "COST;N;11;4", "LASTCHANGE;C;12;0", "PB1;N;9;3",
                     "PB2;N;9;3", "PB3;N;9;3", "PB4;N;9;3", "PB5;N;9;3", "PB6;N;9;3", "KPCaption;C;20;0"},
                    join({{"PLU_NUM;C;16;0", "PSTATUS;C;2;0", "STOKCODE;C;16;0", "QTYPERSALE;N;9;4",
                           "PQTYONHAND;N;12;3", "DEPT;N;3;0", "GROUP;N;2;0", "TAX;N;1;0", "PRIORITY;N;2;0"},
                          logicals({"CONDIMENT", "PREPITEM", "ZEROPRICE", "NEGITEM", "REDPRINT", "DISC",
                                    "ASKDESC", "ASKAMT", "ASKPRICE", "WEIGHITEM", "CALCQTY", "VALD", "DESC",
                                    "KP1", "KP2", "KP3", "KP4", "KP5"}),
                          numbered("PRICE", 1, 6, ";N;10;4"),
                          {"SPECIAL1;N;10;4", "STARTDATE;D;8;0", "ENDDATE;D;8;0", "NOTES;M;10;0",
                           "UPDATEFLAG;C;1;0", "RNDMID;C;10;0"},
                          periods("DSALEP_", ";N;12;2"),
                          periods("QSALEP_", ";N;12;3"),
                          periods("DCOSTP_", ";N;12;2"),
                          numbered("DSALEP_WK", 1, 5, ";N;12;2")})));

    // Used as found by the programs; created only for a new store.
    std::vector<std::string> months = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                       "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    // Gives twelve fields in calendar order, NSOLDJANT to NSOLDDECT.
    Specs sold;
    for (const std::string &m : months)
        sold.push_back("NSOLD" + m + "T;N;10;3");
    // Although its kind is K::None, this table has a component name, so FindTableDef() finds it.
    t.push_back(def("tStock", "STOCKxx_.DBF", K::None, {},
                    join({{"STOKCODE;C;16;0", "STKDESCR;C;40;0", "STKGROUP;C;10;0", "SUP_CODE;C;10;0",
                           "SUPSTOKCOD;C;16;0", "STKSTATUS;C;2;0", "UNITSRATIO;N;6;1", "SALESUNITS;C;8;0",
                           "TOTALSTOCK;N;12;3", "QTYONORDER;N;10;3", "ORDERDATE;D;8;0", "LOCATION;C;10;0",
                           "LASTCOST;N;11;4", "AVGCOST;N;11;4"},
                          periods("DSALES_", ";N;12;2"),
                          periods("DCOSTS_", ";N;12;2"),
                          periods("QSALES_", ";N;12;3"),
                          sold,
                          {"LASTSOLD;D;8;0", "NOTES;M;10;0"}})));
    t.push_back(
        def("", "PLUSAxxx.DBF", K::None, {},
            {"PLU_NUM;C;16;0", "CAPTION;C;40;0", "QTYPERSALE;N;9;4", "PRICE1;N;10;4", "GROUP;N;2;0",
             "DEPT;N;3;0", "STOKCODE;C;16;0", "DSALEP_YES;N;12;2", "QSALEP_YES;N;12;3", "DCOSTP_YES;N;12;2",
             "LASTCOST;N;11;4", "TR_DATE;D;8;0", "TR_TIME;C;4;0", "STORE;C;3;0", "TERMINAL;C;3;0",
             "ONSPECIAL;L;1;0", "SALEGST;N;12;4", "COSTGST;N;12;4", "ONHAND;N;12;3"}));
    t.push_back(def("", "TRSSAxxx.DBF", K::None, {},
                    {"CATEG;C;1;0", "NUMBR;C;5;0", "DESCRIP;C;40;0", "QYES;N;13;2", "DYES;N;13;2",
                     "TR_DATE;D;8;0", "TR_TIME;C;4;0", "STORE;C;3;0", "TERMINAL;C;3;0"}));
    t.push_back(def("", "STLOGxx_.DBF", K::None, {},
                    {"STKCODE;C;16;0", "TRDATE;D;8;0", "TRTYPE;C;3;0", "QUANTITY;N;12;3", "ONHAND;N;12;3",
                     "COMMENT;C;20;0", "COST;N;11;4", "SELL;N;11;4", "SELLGST;N;11;4"}));
    return t;
}

// Compares without regard to case. The sizes are tested first because std::equal() reads as many
// characters from b as a has, and would run past the end of a shorter b.
bool sameText(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // toupper() is undefined for negative values other than EOF, and where char is
               // signed a byte above 127 is negative; the cast avoids that.
               return std::toupper(static_cast<unsigned char>(x))
                      == std::toupper(static_cast<unsigned char>(y));
           });
}

} // namespace

// Both placeholder forms, xxx and xx_, contain a lower-case xx, and no general table's name does,
// so one test covers them.
bool TableDef::perStore() const
{
    return file.find("xx") != std::string::npos;
}

// Fills the placeholder from the start of store: "101" turns TRSUMxxx.DBF into TRSUM101.DBF and
// STOCKxx_.DBF into STOCK10_.DBF, whose underscore stays. Longer text is cut, and shorter text
// goes in as it is, so "7" gives TRSUM7.DBF. A general table's name comes back unchanged.
std::string TableDef::fileFor(std::string_view store) const
{
    std::string name = file;
    std::size_t at = name.find("xxx");
    if (at != std::string::npos)
        return name.replace(at, 3, std::string(store.substr(0, 3)));
    at = name.find("xx_");
    if (at != std::string::npos)
        return name.replace(at, 2, std::string(store.substr(0, 2)));
    return name;
}

std::vector<dbf::DbfField> TableDef::fields() const
{
    std::vector<dbf::DbfField> list;
    list.reserve(site.size());
    for (const std::string &spec : site)
        list.push_back(dbf::parseFieldSpec(spec));
    return list;
}

// Returns a copy, because the list that fields() parses anew on each call is gone when the loop
// ends. A caller that needs several fields does better to call fields() once and keep the result.
std::optional<dbf::DbfField> TableDef::field(std::string_view name) const
{
    for (const dbf::DbfField &f : fields())
        if (sameText(f.name, name))
            return f;
    return std::nullopt;
}

// Built at the first call and kept until the program ends, which is why the finders below can
// return pointers into it. C++ makes the initialisation of a local static thread-safe, and the
// list is const afterwards.
const std::vector<TableDef> &GeneralTableDefs()
{
    static const std::vector<TableDef> defs = makeGeneral();
    return defs;
}

const std::vector<TableDef> &StoreTableDefs()
{
    static const std::vector<TableDef> defs = makeStore();
    return defs;
}

const TableDef *FindTableDef(std::string_view component)
{
    // Several definitions have an empty component; without this test an empty argument would match
    // the first of them, INVLINE.DBF.
    if (component.empty())
        return nullptr;
    for (const auto *list : {&GeneralTableDefs(), &StoreTableDefs()})
        for (const TableDef &d : *list)
            if (sameText(d.component, component))
                return &d;
    return nullptr;
}

// Compares the whole name including the extension, so "debtors.dbf" is found and "DEBTORS" is not.
// Per-store tables are not searched; nullptr means that no general table has the name.
const TableDef *FindGeneralTableDef(std::string_view file)
{
    for (const TableDef &d : GeneralTableDefs())
        if (sameText(d.file, file))
            return &d;
    return nullptr;
}

// Finds the definition behind an actual file name: "stock10_.dbf" matches STOCKxx_.DBF, while
// "TRSUM1.DBF" fits no pattern because the lengths must be equal. General tables are tried first
// and the first match wins, so a new per-store pattern must not fit another table's name.
const TableDef *FindTableDefForFile(std::string_view file)
{
    // "x" in a per-store name stands for one character of the store number or stock key.
    auto matches = [&](const std::string &pattern) {
        if (pattern.size() != file.size())
            return false;
        for (std::size_t i = 0; i < pattern.size(); ++i)
            if (pattern[i] != 'x' && !sameText(pattern.substr(i, 1), file.substr(i, 1)))
                return false;
        return true;
    };
    for (const auto *list : {&GeneralTableDefs(), &StoreTableDefs()})
        for (const TableDef &d : *list)
            if (matches(d.file))
                return &d;
    return nullptr;
}

// Creates the file with all fields of site, not just the server's, and then writes the starting
// rows, if there are any. Index files are not made here.
void CreateTable(const TableDef &def, const std::string &path, bool overwrite)
{
    dbf::DbfTable::create(path, def.site, overwrite);
    if (def.rows.empty())
        return;
    dbf::DbfTable table;
    // Exclusive, so that no other program has the table open before all its starting rows are in.
    table.open(path, dbf::DbfTable::OpenMode::Exclusive);
    for (const TableDef::Row &row : def.rows) {
        // Each row takes its own append() and post(), since fields can be set only while a record
        // is being edited. An empty row skips the inner loop and still adds a record.
        table.append();
        for (const auto &[field, value] : row)
            table.setText(field, value);
        table.post();
    }
    table.close();
}

// Takes a table's file name with its extension, in any case. A table without indexes, such as
// BANKING.DBF, and an unknown name both give an empty list.
std::vector<std::string> GeneralIndexFilesOf(std::string_view table)
{
    for (const TableIndexes &t : GeneralIndexes())
        if (sameText(t.table, table)) {
            std::vector<std::string> files;
            for (const IndexDef &i : t.indexes)
                files.push_back(i.file);
            return files;
        }
    return {};
}

// Each index has a file, a key expression and a condition, which is empty when all rows belong.
// Keys join fields of fixed width, so their parts line up: MENU_NO and ITEM_NO make 5 + 3 = 8
// characters. DTOS gives YYYYMMDD, so customer+DTOS(invdate) puts each customer's rows in date
// order.
const std::vector<TableIndexes> &GeneralIndexes()
{
    // In the conditions, $ tests whether the left text occurs in the right one. An INVHEAD row
    // with TR_TYPE INV and OWING 12.50 is in all five indexes of that table; a PAY row with OWING
    // -5.00 is left out of INVOWING and INVOICES but is in ALLOWING, which only asks that OWING is
    // not 0.
    static const std::vector<TableIndexes> list = {
        {"POSLINE.DBF", {{"POSNUMLN.NTX", "(trsnum)", ""}, {"POSACNUM.NTX", "(code)", ""}}},
        {"POSHEAD.DBF",
         {{"POSDATE1.NTX", "(DTOS(invdate)+tr_type)", ""},
          {"POSNUMHD.NTX", "(number)", ""},
          {"LAYBYACC.NTX", "(layby_acc)", ""}}},
        {"INVLINE.DBF", {{"INVNUMLN.NTX", "(invnum)", ""}}},
        {"INVHEAD.DBF",
         {{"INVDATE1.NTX", "(customer+DTOS(invdate)+tr_type)", ""},
          {"INVNUMHD.NTX", "(number)", ""},
          {"INVOWING.NTX", "(customer)", "OWING > 0 AND !\"PAY\" $ TR_TYPE"},
          {"INVOICES.NTX", "(number)", "!\"PAY\" $ TR_TYPE"},
          {"ALLOWING.NTX", "(customer)", "OWING <> 0"}}},
        {"LAYBYHED.DBF",
         {{"LYBNUMPD.NTX", "(number)", ""},
          {"LYBDATE1.NTX", "(customer+DTOS(invdate))", ""},
          {"LYBNUMHD.NTX", "(number)", ""}}},
        {"DEBTORS.DBF",
         {{"ACCTNUM.NTX", "UPPER(accountnum)", ""},
          {"SHRTNME.NTX", "UPPER(shrtname)", ""},
          {"LONGNAME.NTX", "UPPER(tname)", ""}}},
        {"TLEXMENU.DBF", {{"TLEXMENU.NTX", "(menu_no+item_no)", ""}}},
        {"CLUB.DBF", {{"CLUB.NTX", "UPPER(CLUB)", ""}}},
        {"TRACKLOG.DBF",
         {{"TRACKLOG.NTX", "UPPER(ACCOUNTNUM)", ""},
          {"TRAKHIST.NTX", "UPPER(ACCOUNTNUM)+DTOS(SALEDATE)", ""}}},
        {"TRACKER.DBF",
         {{"TRAKNUM.NTX", "UPPER(ACCOUNTNUM)", ""},
          {"TRAKFNAM.NTX", "UPPER(FIRSTNAME)", ""},
          {"TRAKNAME.NTX", "UPPER(SURNAME)", ""},
          {"TRAKPHON.NTX", "UPPER(PHONE)", ""}}},
        {"SERIALS.DBF",
         {{"SERINNUM.NTX", "(INV_NUM)", ""},
          {"SERPROD.NTX", "(USERDEF1)", ""},
          {"SERDESC.NTX", "(USERDEF2)", ""},
          {"SERDATE.NTX", "(SER_DATE)", ""}}},
        {"SURCHRG.DBF", {{"SUR_DATE.NTX", "(DTOS(DATE))", ""}}},
        {"ARPAYLOG.DBF", {{"ARPAYLOG.NTX", "(CUSTOMER)", ""}}},
    };
    return list;
}

// Flattens GeneralIndexes() into one list of file names, once, at the first call. The order is
// kept but the table names are dropped; GeneralIndexFilesOf() gives the files of a single table.
const std::vector<std::string> &GeneralIndexFiles()
{
    static const std::vector<std::string> files = [] {
        std::vector<std::string> all;
        for (const TableIndexes &t : GeneralIndexes())
            for (const IndexDef &i : t.indexes)
                all.push_back(i.file);
        return all;
    }();
    return files;
}

} // namespace norvik
