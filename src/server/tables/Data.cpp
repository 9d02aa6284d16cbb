// TSrvDM's DBF command family: READ and APPEND on the tables of the data folder, for listed peers.
#include "server/tables/DbfCommands.h"
#include "server/tables/SrvDM.h"

#include "core/base/ByteText.h"
#include "core/FileResolver.h"
#include "core/base/MiniAwk.h"
#include "core/base/SafeName.h"
#include "dbf/DbfTable.h"
#include "dbf/NtxTable.h"
#include "server/protocol/DataType.h"
#include "server/protocol/HelpText.h"
#include "server/protocol/PeerGate.h"
#include "server/protocol/ServerSettings.h"
#include "server/protocol/StatusLog.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <arpa/inet.h>

namespace norvik {

namespace {

// Separates the columns of each reply line. It is a byte array of the single byte A6, the same
// byte the FIELDS line and the APPEND rows are split on.
const QByteArray Bar("\xA6");
const QByteArray ReadPrefix = "STAT" + Bar + "TDM.DBF_Read - ";
const QByteArray AppendPrefix = "STAT" + Bar + "TDM.DBF_Append - ";
constexpr int TableNameMax = 32;

// Field text as READ sends it.
QByteArray valueText(const dbf::DbfTable &table, int index)
{
    const dbf::DbfField &f = table.fields()[size_t(index)];
    switch (f.type) {
    case 'N':
    case 'F': {
        // A blank number goes out as empty text, so a reader can tell it from a stored 0. Text
        // that does not parse as a number goes out as it stands, trimmed.
        const dbf::DbfNumber n = table.number(index);
        if (n.empty)
            return {};
        if (n.invalid)
            return trimBytes(QByteArray::fromStdString(table.text(index)));
        // Shortest form with ".": 12.50 -> 12.5, 5.00 -> 5.
        QByteArray digits = QByteArray::number(qAbs(n.mantissa));
        const bool negative = n.mantissa < 0;
        // The mantissa is the value without its point, so the point is put back by position.
        // Mantissa 5 with 2 decimals is padded to "005" and becomes "0.05"; without the padding
        // there would be no digit before the point. Mantissa 500 becomes "5.00", then "5.", then
        // "5".
        if (n.decimals > 0) {
            digits = digits.rightJustified(n.decimals + 1, '0');
            digits.insert(digits.size() - n.decimals, '.');
            while (digits.endsWith('0'))
                digits.chop(1);
            if (digits.endsWith('.'))
                digits.chop(1);
        }
        // The sign goes on last because the padding and the point work on the bare digits.
        return (negative && digits != "0" ? "-" : "") + digits;
    }
    case 'D': {
        const dbf::DbfDate d = table.date(index);
        if (!d.isValid())
            return {};
        // Day and month always take two digits, so 7 March 2024 is sent as 07/03/2024, a form
        // parseDayMonthYear reads back.
        return QByteArray::number(d.day).rightJustified(2, '0') + '/'
               + QByteArray::number(d.month).rightJustified(2, '0') + '/'
               + QByteArray::number(d.year).rightJustified(4, '0');
    }
    case 'L': return table.logical(index) ? "True" : "False";
    case 'M': {
        // A row is one line: line breaks of a memo become blanks.
        QByteArray memo = QByteArray::fromStdString(table.memo(index));
        // Each byte is replaced by one blank, so "\r\n" becomes two blanks and the memo keeps its
        // length.
        for (char &c : memo)
            if (c == '\r' || c == '\n')
                c = ' ';
        return memo;
    }
    default: {
        QByteArray text = QByteArray::fromStdString(table.text(index));
        // Only the blanks at the end go, as they are the padding of a fixed-width field; leading
        // blanks belong to the value.
        while (text.endsWith(' '))
            text.chop(1);
        return text;
    }
    }
}

// "d/m/y" with one or two digit day and month and a year of four (or two) digits.
dbf::DbfDate parseDayMonthYear(const QByteArray &text)
{
    const QList<QByteArray> parts = trimBytes(text).split('/');
    dbf::DbfDate d;
    d.empty = false;
    bool ok = parts.size() == 3;
    int values[3] = {0, 0, 0};
    for (int i = 0; ok && i < 3; ++i) {
        const QByteArray &p = parts[i];
        // With at most four characters, all of them digits, toInt can meet neither a sign nor an
        // overflow. A part that fails ends the loop.
        ok = !p.isEmpty() && p.size() <= (i == 2 ? 4 : 2);
        for (char c : p)
            ok = ok && c >= '0' && c <= '9';
        values[i] = p.toInt();
    }
    // The written length decides, not the value: "49" becomes 2049 and "50" becomes 1950, while a
    // year written with four digits is left alone.
    if (ok && parts[2].size() <= 2)
        values[2] += values[2] < 50 ? 2000 : 1900;
    d.day = values[0];
    d.month = values[1];
    d.year = values[2];
    // QDate knows the month lengths and leap years, so 31/02/2024 is refused although each part
    // looks right.
    if (!ok || !QDate(d.year, d.month, d.day).isValid())
        throw std::runtime_error("'" + text.toStdString() + "' is not a valid date");
    return d;
}

// Line i of the request from the second on: the text after "key=" of the first such line.
QByteArray keyedLine(const QList<QByteArray> &lines, const char *key, bool &found)
{
    found = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype eq = lines[i].indexOf('=');
        // Only the request's side is folded to upper case, so key must be passed in upper case.
        if (eq < 0 || upperAscii(trimBytes(lines[i].left(eq))) != key)
            continue;
        found = true;
        // The cut is made at the first "=", so a value may hold more of them: "FILTER=A=1" gives
        // "A=1".
        return trimBytes(lines[i].mid(eq + 1));
    }
    return {};
}

// The table file for the name of field 3 after the peer and the name were checked; empty after an
// error line was added.
QString tablePath(TSvrRxTx &c, const DbfAccess &access, const QByteArray &prefix, QByteArray &name)
{
    // The peer is tested before the name, so a refused peer gets the same answer whatever table it
    // asks for. When the settings could not be read, that problem is the answer.
    if (!PeerInList(access.allowedPeers, c)) {
        AddReply(&c, prefix + (access.settingsProblem.isEmpty() ? PeerRefusedText(c) : access.settingsProblem));
        return {};
    }
    name = c.Field(3);
    // The name becomes part of a file path below, so it has to pass this test before any path is
    // built from it.
    if (!IsSafeName(name, TableNameMax)) {
        AddReply(&c, prefix + "Invalid table name : " + name);
        return {};
    }
    if (access.dataFolder.isEmpty()) {
        AddReply(&c, prefix + "No data folder");
        return {};
    }
    return FileResolver::resolve(access.dataFolder, QString::fromLatin1(name) + QStringLiteral(".DBF"));
}

} // namespace

bool TSrvDM::DbfPeerAllowed(TSvrRxTx &c) const
{
    return PeerAllowed(m_settings, c);
}

DbfAccess TSrvDM::dbfAccess() const
{
    // What is not set here keeps the default of DbfAccess: READ serves every table, demands no
    // filter and ignores a RECNO line. The default keptIndexes still let an INDEX line name
    // TRACKLOG and TRAKHIST.
    DbfAccess access;
    // The path is fetched once per request, so a folder change in the middle of a request does not
    // split it between two folders.
    access.dataFolder = DataPath();
    // The tills append only their frequent-shopper purchase log through the server; the settings
    // table (clerk rights, mail and supplies addresses) and every other table take no peer's rows.
    access.appendTables = {"TRACKLOG"};
    QString problem;
    access.allowedPeers = AllowedPeersOf(m_settings, &problem);
    access.settingsProblem = ErrorText(problem.toLocal8Bit().constData());
    return access;
}

void TSrvDM::Net_DBF(TSvrRxTx &c)
{
    if (!NeedFields(&c, 2, "STAT" + Bar))
        return;
    const QByteArray word = c.Field(2);
    if (word == "READ")
        DBF_Read(c);
    else if (word == "APPEND")
        DBF_Append(c);
    else if (word == "HELP")
        AddHelpText(&c, HelpFamily::Dbf);
    else
        UnknownCommand(&c, word);
}

void TSrvDM::DBF_Read(TSvrRxTx &c)
{
    DbfRead(c, dbfAccess());
}

void TSrvDM::DBF_Append(TSvrRxTx &c)
{
    DbfAppend(c, dbfAccess());
}

void DbfRead(TSvrRxTx &c, const DbfAccess &access)
{
    if (!NeedFields(&c, 3, ReadPrefix))
        return;
    QByteArray name;
    const QString path = tablePath(c, access, ReadPrefix, name);
    if (path.isEmpty())
        return;
    if (!access.readTables.isEmpty() && !access.readTables.contains(upperAscii(name))) {
        AddReply(&c, ReadPrefix + "Table " + name + " is not served here");
        return;
    }
    bool found = false;
    // The found flag is not looked at here: a missing FILTER or FIELDS line and an empty one mean
    // the same, all rows or all fields.
    const QByteArray filter = keyedLine(c.RequestLines, "FILTER", found);
    const QByteArray fieldsLine = keyedLine(c.RequestLines, "FIELDS", found);
    const bool withRecNo = access.recnoLine && keyedLine(c.RequestLines, "RECNO", found) == "1";
    if (access.filterNeeded && filter.isEmpty()) {
        AddReply(&c, ReadPrefix + "Filter needed");
        return;
    }
    // Rows are gathered first and replied only after the last one was read. A failure halfway
    // therefore sends a single error line and no partial table.
    QList<QByteArray> rows;
    try {
        dbf::NtxTable table;
        // A name in the shared data folder: no link followed, no FIFO waited on.
        table.open(QFile::encodeName(path).toStdString(), dbf::DbfTable::OpenMode::ReadOnly);
        if (!filter.isEmpty())
            table.setFilter(filter.toStdString());

        const std::vector<dbf::DbfField> &fields = table.table().fields();
        std::vector<int> selected;
        if (fieldsLine.isEmpty()) {
            for (size_t i = 0; i < fields.size(); ++i)
                selected.push_back(int(i));
        } else {
            // Columns come in the order asked for, and a name given twice is sent twice. A name
            // the table does not have is passed over without an error, so the client has to go by
            // the spec line.
            for (const QByteArray &wanted : fieldsLine.split('\xA6')) {
                const QByteArray n = trimBytes(wanted);
                for (size_t i = 0; i < fields.size(); ++i) {
                    // A spec starts with the field name and ";", so including the ";" keeps CODE
                    // from matching CODE2. The case must match as well.
                    if (QByteArray::fromStdString(fields[i].spec()).startsWith(n + ';')) {
                        selected.push_back(int(i));
                        break;
                    }
                }
            }
        }
        // Fields past the limit are dropped from the end. The spec line and the rows are both
        // built from the shortened list, so their columns stay in step.
        if (selected.size() > size_t(TAwkParser::MaxFields))
            selected.resize(size_t(TAwkParser::MaxFields));

        QByteArray specs;
        for (size_t k = 0; k < selected.size(); ++k)
            specs +=
                (k ? Bar : QByteArray()) + QByteArray::fromStdString(fields[size_t(selected[k])].spec());
        // If no wanted field was found, RECNO stands alone and needs no separator before it; the
        // rows below follow the same rule.
        if (withRecNo)
            specs += (specs.isEmpty() ? QByteArray() : Bar) + "RECNO;N;10;0";
        rows << specs;
        for (table.goTop(); !table.eof(); table.skip()) {
            QByteArray row;
            for (size_t k = 0; k < selected.size(); ++k)
                row += (k ? Bar : QByteArray()) + valueText(table.table(), selected[k]);
            if (withRecNo)
                row += (selected.empty() ? QByteArray() : Bar) + QByteArray::number(table.recNo());
            rows << row;
        }
    } catch (const std::exception &e) {
        AddReply(&c, ReadPrefix + ErrorText(e));
        return;
    }
    // The reply is this header, "DATA", the spec line, one line per row and the end marker,
    // followed by the OK.
    AddReply(&c, "DBF" + Bar + "READ" + Bar + name);
    AddReply(&c, "DATA");
    for (const QByteArray &row : rows)
        AddReply(&c, row);
    AddReply(&c, Bar + "DATA");
    ReplyOK(&c);
}

QByteArray DbfReadValue(const dbf::DbfTable &table, int index)
{
    return valueText(table, index);
}

void DbfAppend(TSvrRxTx &c, const DbfAccess &access)
{
    if (!NeedFields(&c, 3, AppendPrefix))
        return;
    QByteArray name;
    const QString path = tablePath(c, access, AppendPrefix, name);
    if (path.isEmpty())
        return;
    if (!access.appendTables.isEmpty() && !access.appendTables.contains(upperAscii(name))) {
        AddReply(&c, AppendPrefix + "Table " + name + " is not served here");
        return;
    }
    // Kept before NextLine moves on, because the syntax errors below quote it.
    const QByteArray first = CurrentLine(&c);
    QByteArray line = NextLine(&c);
    std::vector<std::string> indexFiles;
    // The table's own kept indexes; an INDEX line may name those and the ones of the access.
    QList<QByteArray> kept;
    for (const auto &table : access.keptIndexes) {
        if (table.first == upperAscii(name))
            kept += table.second;
    }
    const QList<QByteArray> namable = access.appendIndexes + kept;
    // Each index file once; a kept one only where it exists.
    auto addIndex = [&](const QByteArray &index, bool onlyIfPresent) {
        const QString file = FileResolver::resolve(access.dataFolder, QString::fromLatin1(index + ".NTX"));
        const std::string native = QFile::encodeName(file).toStdString();
        // Comparing full paths attaches an index once even if it is both named and kept. With
        // INDEX=TRAKHIST on TRACKLOG, TRAKHIST comes in here by name, and the kept list then adds
        // just TRACKLOG. A named index is passed on even without a file, so its absence is not
        // skipped over quietly.
        if ((!onlyIfPresent || QFileInfo(file).isFile()) &&
            std::find(indexFiles.begin(), indexFiles.end(), native) == indexFiles.end())
            indexFiles.push_back(native);
    };
    const qsizetype eq = line.indexOf('=');
    // For a table without any namable index the INDEX line is not consumed, and it then fails the
    // DATA test below.
    if (!namable.isEmpty() && eq > 0 && upperAscii(trimBytes(line.left(eq))) == "INDEX") {
        for (const QByteArray &part : line.mid(eq + 1).split(',')) {
            const QByteArray index = upperAscii(trimBytes(part));
            if (index.isEmpty())
                continue;
            // Refused before the table is opened, so there is nothing to undo.
            if (!namable.contains(index)) {
                AddReply(&c, AppendPrefix + "Index " + index + " is not kept here");
                return;
            }
            addIndex(index, false);
        }
        line = NextLine(&c);
    }
    for (const QByteArray &index : kept)
        addIndex(index, true);
    if (upperAscii(line) != "DATA") {
        AddReply(&c, AppendPrefix + "Syntax Error No \"DATA\"" + first);
        return;
    }
    const QByteArray names = NextLine(&c);
    if (names.isEmpty() || names == Bar + "DATA") {
        AddReply(&c, AppendPrefix + "Syntax Error No DATA" + first);
        return;
    }

    // Declared outside the try block so that the handler can still reach the open table to take
    // rows back.
    dbf::NtxTable indexed;
    dbf::DbfTable &table = indexed.table();
    // The block goes in whole or not at all: rows added before a failure (a full disk) are marked
    // deleted again, which changes bytes in place and needs no room.
    std::vector<std::uint32_t> added;
    // True only while post runs, which lets the handler tell a failed post from a failure while
    // the row was being filled.
    bool posting = false;
    try {
        indexed.open(QFile::encodeName(path).toStdString());
        // Attached before the first append, so that every row of the block enters the indexes.
        if (!indexFiles.empty())
            indexed.attach(indexFiles);
        // All column names are looked up before the first append; an unknown one fails with no row
        // added.
        std::vector<int> columns;
        for (const QByteArray &n : names.split('\xA6')) {
            const QByteArray field = upperAscii(trimBytes(n));
            columns.push_back(table.fieldIndex(field.toStdString()));
            if (columns.back() < 0)
                throw dbf::DbfError("Field '" + field.toStdString() + "' not found in "
                                    + QFile::encodeName(QFileInfo(path).fileName()).toStdString());
        }
        for (line = NextLine(&c); !line.isEmpty() && line != Bar + "DATA"; line = NextLine(&c)) {
            const QList<QByteArray> values = line.split('\xA6');
            // A row with the wrong number of values is echoed as an error and skipped while the
            // rest of the block goes on. A bad value, such as an invalid date, throws instead and
            // ends the block.
            if (values.size() != qsizetype(columns.size())) {
                AddReply(&c, "Error" + Bar + line);
                continue;
            }
            table.append();
            for (size_t k = 0; k < columns.size(); ++k) {
                const int index = columns[k];
                if (table.fields()[size_t(index)].type == 'D')
                    table.setDate(index, parseDayMonthYear(values[qsizetype(k)]));
                else
                    table.setText(index, values[qsizetype(k)].toStdString());
            }
            posting = true;
            table.post();
            posting = false;
            added.push_back(table.recNo());
        }
        // Closing inside the try sends a failure at this point through the handler as well, so it
        // is not answered with an OK.
        indexed.close();
    } catch (const std::exception &e) {
        // The undo has its own try, so an error in it is only logged and the peer still gets the
        // error that started it.
        try {
            // A post that failed in an index has written its record: it goes too.
            if (posting && table.isOpen() && table.state() == dbf::DbfTable::State::Browse && table.recNo() > 0 &&
                (added.empty() || table.recNo() != added.back()))
                added.push_back(table.recNo());
            // A row still being filled is dropped first, before goTo moves to another record.
            if (table.isOpen() && table.state() != dbf::DbfTable::State::Browse)
                table.cancel();
            for (const std::uint32_t recNo : added) {
                table.goTo(recNo);
                table.deleteRecord();
            }
            if (table.isOpen())
                table.flush();
        } catch (const std::exception &undo) {
            StatusLog("DBF_Append - rows of a failed block not taken back: " + QByteArray(undo.what()));
        }
        indexed.close();
        // Any "Error" lines for skipped rows go too, leaving one line that speaks for the whole
        // block.
        c.ReplyLines.clear();
        AddReply(&c, AppendPrefix + ErrorText(e));
        return;
    }
    // Appended rows name no clerk of a store: they make no till known for the connection slots.
    ReplyOK(&c);
}

} // namespace norvik
