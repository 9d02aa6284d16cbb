/*
 * Builds the help screens a client can ask for, as lists of byte lines. Functions such as table
 * and trsum hand a legend, a prefix and their commands to build, which lays them out in one common
 * frame and has indented place the explaining lines. HelpLines picks the family and, for the store
 * families, makes the prefix from the command word and the store number; AddHelpText passes the
 * lines on to a connection's reply. Nothing is kept between calls, so each text is put together
 * anew.
 */
#include "server/protocol/HelpText.h"

#include "server/protocol/DataType.h"

#include <initializer_list>

namespace norvik {

namespace {

// One command: its line and the lines under it. A line under it is indented by four blanks
// unless it starts with an indentation marker "\x01" + digit count.
struct Entry {
    // The command without the prefix that build puts before it; in a family with an empty prefix
    // it is the whole command.
    const char *command;
    // The list does not own its strings: the array behind it is a temporary of the call to build.
    // Entries must therefore be used up inside that call and not be stored for later.
    std::initializer_list<const char *> under;
};

// Lines given with another indentation than four blanks carry it in front.
QByteArray indented(const char *text)
{
    // The marker is two bytes, the \x01 and one digit, and both are cut off. IND8 "DATA" arrives
    // as \x01, '8', "DATA" and leaves as eight blanks and "DATA". With a single digit the width
    // can be 0 to 9; a wider indentation would need another marker form.
    QByteArray line(text);
    if (line.startsWith('\x01')) {
        const int width = line.at(1) - '0';
        return QByteArray(width, ' ') + line.mid(2);
    }
    return QByteArray(4, ' ') + line;
}

// Puts the parts in a fixed order: opening line, blank, heading, legend, blank, commands with
// their explanations, blank, closing line. The prefix goes before each command but not before the
// lines under it, so "TABLE¦001¦" and "INIT" give "TABLE¦001¦INIT". An empty legend simply leaves
// the heading followed by the blank line, and an empty command list leaves two blank lines before
// the closing one.
QList<QByteArray> build(std::initializer_list<const char *> legend, const QByteArray &prefix,
                        std::initializer_list<Entry> entries)
{
    QList<QByteArray> lines;
    lines << QByteArray("TEXT") << QByteArray() << QByteArray("Available Commands");
    for (const char *l : legend)
        lines << QByteArray(l);
    lines << QByteArray();
    for (const Entry &e : entries) {
        lines << prefix + QByteArray(e.command);
        for (const char *u : e.under)
            lines << indented(u);
    }
    // The closing line repeats the opening word behind the separator byte, and the two have to
    // match. The same pattern appears inside the texts as DATA and ¦DATA, there as indented sample
    // lines.
    lines << QByteArray() << QByteArray("\xA6TEXT");
    return lines;
}

// Indentation markers for lines that are not indented by four blanks.
#define IND2 "\x01" "2"
// The marker and its digit are separate literals because a hex escape takes in every hex digit
// that follows: "\x018" would be one character. Escapes are read before neighbouring literals are
// joined, so the split keeps them apart. For the same reason the tables write "\xA6" "ALL" or
// "\xA6" "DATA" in two pieces where the next letter is A to F, while "\xA6REQUEST" can stay whole.
#define IND8 "\x01" "8"
#define IND9 "\x01" "9"

const char *const BlankLegend = "{} - Indicates parameters that may be left blank";

// The commands are spelled out in full here, as the prefix is empty. XXX therefore stays in the
// text as a placeholder for the store number, unlike in the store families, where the real number
// is filled in. A line ending in * points to a further help text, reached by putting HELP in place
// of the star.
QList<QByteArray> general()
{
    return build({"[] - Indicate optional extra parameters",
                  "* - Replace the * with HELP to see further help"},
                 {},
                 {
                     {"PRINT\xA6REQUEST\xA6PRN",
                      {"Request a unique print file for printer \"PRN\", the file is",
                       "filled with data. When ready to print it call the next command."}},
                     {"PRINT\xA6PRINT\xA6" "FILE", {"Print \"FILE\" to printer buffer."}},
                     {"PRINT\xA6NEXT\xA6PRN",
                      {"Request the next file to print on printer \"PRN\", the file may",
                       "have been destined for another printer if redirection is active."}},
                     {"PRINT\xA6STATUS", {"Get the status of the various printers."}},
                     {"TABLE\xA6XXX\xA6*",
                      {"Table state commands for store XXX.", "XXX must be a valid store number."}},
                     {"TRSUM\xA6XXX\xA6*",
                      {"Transaction summary commands for store XXX.", "XXX must be a valid store number."}},
                     {"CLERK\xA6XXX\xA6*",
                      {"Clerk commands for store XXX.", "XXX must be a valid store number."}},
                     {"STORE\xA6XXX\xA6*",
                      {"Other misc store based commands for store XXX.",
                       "XXX must be a valid store number."}},
                     {"GLOBAL\xA6TRANS", {"Get the next transaction number - 9 digits"}},
                     {"GLOBAL\xA6PIZZA", {"Get a consecutive take-away style number - 3 digits"}},
                     {"REINDEX",
                      {"Reindex all the general tables, as well as the tables",
                       "associated with each of the currently active stores."}},
                     {"BACKUP\xA6POSDATA\xA6XXX",
                      {"Backup PosHead.DBF and PosLine.DBF to PosHead_Old.DBF",
                       "and PosLine_Old.DBF for all data that is more than XXX", "days old."}},
                     {"VERS\xA6[Client Version]",
                      {"Get the server version [Optionally check the client version]."}},
                     {"NOW", {"Get the current date and time."}},
                     {"*", {"Commands which access the SQL database."}},
                 });
}

// p already holds the word, the store number and the closing separator, so each command starts
// with what comes after them. XXX in this list means a table, not the store: for store 001 the
// client sees "TABLE¦001¦GET¦XXX".
QList<QByteArray> table(const QByteArray &p)
{
    return build({BlankLegend}, p,
                 {
                     {"INIT", {"Initialise the server for this store."}},
                     {"ALL", {"List all available tables and their states."}},
                     {"BISTRO\xA6" "ADD\xA6XXX\xA6YYY",
                      {"Add details from suspend file YYY to table XXX in Suspend file."}},
                     {"BISTRO\xA6RESUME\xA6XXX",
                      {"A variation on resume, which gets the details from table XXX,",
                       "and returns the results in a table which is returned to the",
                       "caller. The items are deleted from the suspend file.",
                       "The caller needs to delete the suspend file."}},
                     {"GROUP\xA6XX", {"Get all the details for tables with IDs XX00 thru XX99."}},
                     {"GET\xA6XXX", {"Get all the details for table XXX."}},
                     {"SET\xA6XXX\xA6{ID}\xA6{STAT}\xA6{STATX}\xA6{RESVD}\xA6{VALUE}",
                      {"Set details for table XXX."}},
                     {"NEW\xA6XXX\xA6{ID}\xA6{STAT}\xA6{STATX}\xA6{RESVD}\xA6{VALUE}",
                      {"Create a new table XXX with details."}},
                     {"DELETE\xA6XXX", {"Delete table XXX. STAT and STATX must be blank and VALUE = 0."}},
                     {"UNLOCK\xA6XXX", {"Force table XXX to be unlocked."}},
                     {"VALUE\xA6XXX", {"Get the suspended value of table XXX."}},
                     {"COVERS\xA6GET/SET\xA6XXX\xA6(YYY)",
                      {"GET / SET the number of covers for table XXX.",
                       "When SET, then set the number of covers to YYY."}},
                     {"NAMES", {"Get the names of the tables in the suspend file."}},
                     {"RESUME\xA6XXX",
                      {"Resume transaction processing on table XXX.",
                       "If available the table is locked and the results return to the",
                       "caller, otherwise the function fails."}},
                     {"PREVIEW\xA6XXX",
                      {"Similar to RESUME on table XXX, except that the table is not locked."}},
                     {"SUSPEND\xA6XXX\xA6YYY",
                      {"Suspend table XXX whose details are in file YYY.",
                       "If possible the table is unlocked and the new suspend value is",
                       "saved against the table."}},
                     {"TRANSFER\xA6XXX\xA6YYY", {"Transfer all the items from table XXX to table YYY."}},
                     {"HOLD\xA6XXX\xA6YYY",
                      {"Stop any transaction on tables XXX and YYY apart from the sender.",
                       "This is used for securing split table transfers."}},
                     {"UNHOLD\xA6XXX\xA6YYY", {"Release the hold that was placed by the HOLD command."}},
                     {"CLEAR\xA6XXX",
                      {"Clear table items from the suspend file, unlock the table, and",
                       "set its value to $0. Used when a sale is finalised or cancelled."}},
                 });
}

// The long ONE command and the sample rows of MANY are split over two source lines but stay one
// line of help, because literals without a comma between them are joined. A comma lost between two
// explanations would merge them in the same way, with no error from the compiler. IND8 sets the
// block sample, and the continuation of the NAME text, deeper than the lines around them.
QList<QByteArray> trsum(const QByteArray &p)
{
    return build({BlankLegend}, p,
                 {
                     {"ALL", {"List all sections in TrSum"}},
                     {"CLERKS", {"Get active clerks only"}},
                     {"CLERKS\xA6" "ALL", {"Get all clerks"}},
                     {"ONE\xA6" "CATEG\xA6NUMBR\xA6{NAME}\xA6{QUANTITY}\xA6{DOLLARS}\xA6{GST}\xA6"
                      "{DISCOUNT}\xA6{GROSS}",
                      {"Update a single TrSum Section.",
                       "The parameters from QUANTITY onwards are optional. If one less",
                       "parameter is passed then the value for GROSS is assumed to be",
                       "zero, if two less then both DISCOUNT and GROSS are zero, etc.",
                       "CATEG is the single digit category number.",
                       "NUMBR is the up to 5 digit section number.",
                       "NAME is the section name - the section is renamed if a name is",
                       IND8 "supplied. This field may be blank.",
                       "QUANTITY updates the QYTD, QMTD etc values.",
                       "DOLLARS updates the DYTD, DMTD etc values.",
                       "GST updates the GSTYTD, GSTMTD etc values.",
                       "DISCOUNT updates the DISCDYTD, DISCDMTD etc values.",
                       "GROSS updates the SALEQYTD, SALEQMTD etc values."}},
                     {"MANY",
                      {"Updates a block of sections as per :",
                       IND8 "DATA",
                       IND8 "CATEG1\xA6NUMBR1\xA6{NAME1}\xA6{QUANTITY1}\xA6{DOLLARS1}\xA6{GST1}\xA6"
                            "{DISCOUNT1}\xA6{GROSS1}",
                       IND8 "CATEG2\xA6NUMBR2\xA6{NAME2}\xA6{QUANTITY2}\xA6{DOLLARS2}\xA6{GST2}\xA6"
                            "{DISCOUNT2}\xA6{GROSS2}",
                       IND8 "\xA6" "DATA",
                       "The identifiers have the same definition as the previous command."}},
                 });
}

// No placeholder may be left blank here, so there is no legend. YYY is the clerk and XXX the
// position, again after a prefix that already names the store.
QList<QByteArray> clerk(const QByteArray &p)
{
    return build({}, p,
                 {
                     {"ALL", {"List all logged on clerks"}},
                     {"ON\xA6YYY\xA6XXX", {"Log clerk YYY on at position XXX"}},
                     {"OFF\xA6YYY", {"Log Clerk YYY off"}},
                 });
}

// Like clerk it has no legend, and p supplies the store number. The lower-case words in the
// commands, such as plu and qty, are placeholders too and reach the client as written.
QList<QByteArray> store(const QByteArray &p)
{
    return build({}, p,
                 {
                     {"COUNTDOWN\xA6SUMMARY",
                      {"Get a summary of all the countdown PLU items.",
                       "This result is cached for quicker access."}},
                     {"COUNTDOWN\xA6REDUCEBY\xA6plu\xA6qty",
                      {"Reduce countdown item plu by qty.", "This operation clears the countdown cache."}},
                     {"UPDATE",
                      {"Update PLU items using file PLUPDxxx.DBF",
                       "Update stock items using file STUPDxx_.DBF"}},
                     {"RELOAD", {"Purge and Update all the internal SQL data from the DBF files"}},
                     {"PLU\xA6" "ALL", {"Update ALL SQL PLU items from PLU__xxx.DBF"}},
                     {"PLU\xA6ONE\xA6xxx", {"Update SQL PLU Item xxx from PLU__xxx.DBF"}},
                     {"STOCK\xA6" "ALL", {"Update ALL SQL Stock items from STOCKxx_.DBF"}},
                     {"STOCK\xA6ONE\xA6xxx", {"Update SQL Stock Item xxx from STOCKxx_.DBF"}},
                     {"HAPPYHOUR", {"See if there is a happy hour based price level change."}},
                 });
}

// The prefix is fixed, since these commands name a table and no store. The legend is given here
// instead of BlankLegend because this text marks the parameters with [] and not {}. Under APPEND
// the sample block comes first at two blanks, and the sentence explaining it follows at the usual
// four.
QList<QByteArray> dbfText()
{
    return build({"[] - Indicates parameters that may be left blank"}, QByteArray("DBF\xA6"),
                 {
                     {"READ\xA6xxx", {"Read the details from table xxx."}},
                     {"APPEND\xA6xxx",
                      {IND2 "DATA",
                       IND2 "FIELD1\xA6" "FIELD2\xA6" "FIELD3\xA6" "etc",
                       IND2 "value1\xA6value2\xA6value3\xA6" "etc   <- Record 1",
                       IND2 "value1\xA6value2\xA6value3\xA6" "etc   <- Record 2 etc",
                       IND2 "\xA6" "DATA",
                       "Append a new record to the table xxx"}},
                     {"HELP", {"Calls up this help screen."}},
                 });
}

// IND9 lines up the two sample forms: the first stands after four blanks and the five characters
// of "eg : ", so its COUNT begins in the same column as the COUNT after nine blanks.
QList<QByteArray> sql()
{
    return build({}, QByteArray("SQL\xA6"),
                 {
                     {"COUNT\xA6xxx",
                      {"Used to count items in the SQL database, in either of the following forms:",
                       "eg : COUNT\xA6table_name  - how many rows in the table",
                       IND9 "COUNT\xA6select distinct(fieldname) from table_name"}},
                     {"EXEC\xA6xxx", {"Execute xxx on the SQL table"}},
                     {"FIELDS\xA6xxx", {"Return the fields of table xxx - returned one row per line"}},
                     {"QUERY\xA6xxx",
                      {"Used to get the return results of a select statement.",
                       "Returned as one row per line."}},
                     {"TABLES", {"What tables are present in the SQL database."}},
                     {"HAVETABLE\xA6xxx", {"Does table xxx exist in the SQL database."}},
                     {"HELP", {"Calls up this help screen."}},
                 });
}

} // namespace

QList<QByteArray> HelpLines(HelpFamily family, const QByteArray &storeNumber)
{
    // Joins word and number with a separator after each: "TRSUM" and "001" give "TRSUM¦001¦". The
    // number goes in as passed, neither padded nor checked; an empty one gives "TRSUM¦¦".
    auto prefix = [&](const char *word) { return QByteArray(word) + '\xA6' + storeNumber + '\xA6'; };
    switch (family) {
    case HelpFamily::General:
        return general();
    case HelpFamily::Table:
        return table(prefix("TABLE"));
    case HelpFamily::TrSum:
        return trsum(prefix("TRSUM"));
    case HelpFamily::Clerk:
        return clerk(prefix("CLERK"));
    case HelpFamily::Store:
        return store(prefix("STORE"));
    // This family has a legend but no commands, so the result is the bare frame of seven lines:
    // opening, blank, heading, legend, two blanks and closing.
    case HelpFamily::Stock:
        return build({BlankLegend}, {}, {});
    case HelpFamily::Dbf:
        return dbfText();
    case HelpFamily::Sql:
        return sql();
    }
    // Reached when family holds a value outside the enumerators. The switch has no default, so a
    // compiler that warns about unhandled enumerators can point out a newly added family.
    return {};
}

void AddHelpText(TSvrRxTx *connection, HelpFamily family, const QByteArray &storeNumber)
{
    // The lines go to the reply in list order, and the status follows after the last one. With an
    // empty list the status alone is sent.
    for (const QByteArray &line : HelpLines(family, storeNumber))
        AddReply(connection, line);
    ReplyOK(connection);
}

} // namespace norvik
