/*
 * Builds SQLite item databases and answers the item cache's text requests from one of them. The
 * column lists feed both the CREATE TABLE texts and the generated rows, so a changed column
 * reaches both. A request enters through send, which locks, records it and hands it to answer;
 * that splits it at the bar byte, queries the database and frames the rows as reply lines. The
 * FIELDS reply is cut from the stored CREATE TABLE text, so it depends on the line layout that
 * createText writes.
 */
#include "ItemCacheSupport.h"

#include <exception>

namespace item_test {

// Each entry is a column name, one space, then the SQL type. fillGeneratedItems cuts the name at
// the first space and picks a value by looking for "money", "boolean" or "integer" in the rest, so
// a new column must keep this form.
QList<QByteArray> itemColumns()
{
    QList<QByteArray> c = {"Store char(3) not null",
                           "LastUpdate datetime not null",
                           "PStatus char(1)",
                           "PLU_NUM char(16) not null",
                           "StockCode char(16)",
                           "Caption char(40) not null",
                           "GroupID integer default 0",
                           "DeptID integer default 0",
                           "Condiment boolean default false",
                           "PrepItem boolean default false",
                           "CountDown boolean default false",
                           "ZeroPrice boolean default false",
                           "NEGITEM boolean default false"};
    for (int i = 1; i <= 6; ++i)
        c << "Price" + QByteArray::number(i) + " money default 0";
    c << "AllowDiscount boolean default true"
      << "SpecialPrice money default 0"
      << "StartDate date"
      << "EndDate date"
      << "Notes memo"
      << "Validation boolean default false"
      << "Tax integer default 1"
      << "CalcQty boolean default false"
      << "AskDesc boolean default false"
      << "AskQty boolean default false"
      << "AskPrice boolean default false"
      << "WeighItem boolean default false"
      << "PrintDesc boolean default true"
      << "RedPrint boolean default false"
      << "Priority integer default 0";
    for (int i = 1; i <= 5; ++i)
        c << "KP" + QByteArray::number(i) + " boolean default false";
    c << "KPCaption char(20)"
      << "MixMatch char(2)";
    for (int i = 1; i <= 4; ++i)
        c << "Menu" + QByteArray::number(i) + " char(16)";
    c << "Cost money default 0";
    for (int i = 1; i <= 5; ++i)
        c << "PB" + QByteArray::number(i) + " money default 0";
    return c;
}

QList<QByteArray> stockColumns()
{
    QList<QByteArray> c = {"Store char(3) not null",     "LastUpdate datetime not null",
                           "PLU_NUM char(16) not null",  "PStatus char(1)",
                           "QtyPerSale float default 0", "StockCode char(16)",
                           "QtyOnHand float default 0"};
    // Three groups by four periods give twelve columns, from DolSaleYTD to DolCostYES.
    for (const char *group : {"DolSale", "QtySale", "DolCost"})
        for (const char *period : {"YTD", "MTD", "WTD", "YES"})
            c << QByteArray(group) + period + " money default 0";
    for (int i = 1; i <= 5; ++i)
        c << "DolSaleWK" + QByteArray::number(i) + " money default 0";
    return c;
}

// Every column stands on a line of its own, between an opening line and a closing one. The FIELDS
// branch of answer drops those two outer lines and sends what lies between, so joining or adding
// lines here changes its reply.
QByteArray createText(const QByteArray &table, const QList<QByteArray> &columns)
{
    QByteArray text = "CREATE TABLE " + table + " ( \r\n";
    for (qsizetype i = 0; i < columns.size(); ++i)
        text += columns[i] + (i + 1 < columns.size() ? ",\r\n" : "\r\n");
    return text + ");\r\n";
}

void createItemSchema(norvik::TSQLiteDB &db, bool seed)
{
    db.Exec(createText("Events", {"LastUpdate datetime not null", "Event char(40) unique"}));
    db.Exec(createText("Ini", {"Section char(40) not null", "Value char(120)"}));
    db.Exec(createText("PLU_Item", itemColumns()));
    db.Exec(createText("PLU_Stock", stockColumns()));
    db.Exec(createText("PLU_Item_Delete", {"Store char(3) not null", "PLU_NUM char(16) not null"}));
    // The unique indexes are also what makes INSERT OR REPLACE in addItem and addStock replace a
    // row; without them a repeated key would add a second one.
    db.Exec("CREATE UNIQUE INDEX Ini_Unique ON Ini(Section)");
    db.Exec("CREATE UNIQUE INDEX PLU_Item_Unique ON PLU_Item(Store, PLU_NUM)");
    db.Exec("CREATE UNIQUE INDEX PLU_Stock_Unique ON PLU_Stock(Store, PLU_NUM, StockCode)");
    if (!seed) {
        db.Exec("CREATE INDEX PLU_Item_Paging ON PLU_Item(Store, LastUpdate, PLU_NUM)");
        db.Exec("CREATE INDEX PLU_Stock_Paging ON PLU_Stock(Store, LastUpdate, PLU_NUM, StockCode)");
    }
}

// Steps once and drops the result, so it suits statements that return no rows. Every value is
// bound as text, and SQLite numbers parameters from 1 while the list starts at 0.
void run(norvik::TSQLiteDB &db, const QByteArray &sql, const QList<QByteArray> &values)
{
    norvik::TSQLQuery q(&db);
    q.SetSQL(sql);
    for (qsizetype i = 0; i < values.size(); ++i)
        q.BindText(int(i + 1), values[i]);
    q.Step();
}

// "It5" becomes thirteen spaces and "It5". Text longer than 16 characters is kept whole, not cut.
QByteArray key16(const QByteArray &item)
{
    return item.trimmed().rightJustified(16, ' ');
}

// A row with the same Store and PLU_NUM is deleted and inserted anew, so columns not given in this
// call fall back to their defaults instead of keeping their old values.
void addItem(norvik::TSQLiteDB &db, const QByteArray &store, const QByteArray &item,
             const QByteArray &lastUpdate, const QByteArray &caption,
             const QList<QByteArray> &extra)
{
    QList<QByteArray> names{"Store", "LastUpdate", "PLU_NUM", "Caption"};
    QList<QByteArray> values{store, lastUpdate, key16(item), caption};
    // Split at the first '=', so a value may itself contain one: "Notes=a=b" gives column Notes
    // and value "a=b". The column name goes into the SQL text, while the value is bound.
    for (const QByteArray &pair : extra) {
        names << pair.left(pair.indexOf('='));
        values << pair.mid(pair.indexOf('=') + 1);
    }
    QByteArray params;
    // The four fixed names alone give "?1, ?2, ?3, ?4"; each extra pair adds one more.
    for (qsizetype i = 0; i < names.size(); ++i)
        params += (i ? ", ?" : "?") + QByteArray::number(i + 1);
    run(db, "INSERT OR REPLACE INTO PLU_Item(" + names.join(", ") + ") VALUES(" + params + ")", values);
}

// The key includes the stock code: the same item with another code gets a second row, while a
// repeated code replaces the first.
void addStock(norvik::TSQLiteDB &db, const QByteArray &store, const QByteArray &item,
              const QByteArray &stockCode, const QByteArray &lastUpdate, const QByteArray &qty)
{
    run(db,
        "INSERT OR REPLACE INTO PLU_Stock(Store, LastUpdate, PLU_NUM, StockCode, QtyOnHand) "
        "VALUES(?1, ?2, ?3, ?4, ?5)",
        {store, lastUpdate, key16(item), stockCode, qty});
}

void setEvent(norvik::TSQLiteDB &db, const QByteArray &name, const QByteArray &time)
{
    run(db, "INSERT OR REPLACE INTO Events(Event, LastUpdate) VALUES(?1, ?2)", {name, time});
}

QByteArray generatedItem(int n)
{
    return "It" + QByteArray::number(n);
}

// The tables are created without IF NOT EXISTS, so the database must not hold them yet.
void fillGeneratedItems(norvik::TSQLiteDB &db, int count)
{
    createItemSchema(db, true);
    db.Exec("CREATE INDEX PLU_Item_NoCase ON PLU_Item(PLU_NUM COLLATE NOCASE)");
    const QList<QByteArray> columns = itemColumns();
    QList<QByteArray> names;
    QByteArray params;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        names << columns[i].left(columns[i].indexOf(' '));
        params += (i ? ", ?" : "?") + QByteArray::number(i + 1);
    }
    // One transaction spans all the inserts; otherwise SQLite would commit every row by itself,
    // which is far slower for large counts.
    norvik::TSQLTransaction transaction(db);
    norvik::TSQLQuery insert(&db);
    insert.SetSQL("INSERT INTO PLU_Item(" + names.join(", ") + ") VALUES(" + params + ")");
    for (int n = 0; n < count; ++n) {
        // The statement is prepared once and reused; SQLite accepts new bindings only after a
        // reset.
        insert.Reset();
        for (qsizetype c = 0; c < names.size(); ++c) {
            const QByteArray &name = names[c];
            const QByteArray def = columns[c];
            QByteArray v;
            // Columns with a fixed meaning are matched by name before the tests on type. The
            // numbers vary with n: item 1234 gets 234.95 in its money columns, and the booleans
            // are True for each third item, starting with item 0.
            if (name == "Store")
                v = "100";
            else if (name == "LastUpdate")
                v = "2025-03-01 10:00:00";
            else if (name == "PLU_NUM")
                v = key16(generatedItem(n));
            else if (name == "Caption")
                v = "Item number " + QByteArray::number(n);
            else if (name == "Notes")
                v = "Some notes\r\nover two lines";
            else if (def.contains("money"))
                v = QByteArray::number(n % 1000) + ".95";
            else if (def.contains("boolean"))
                v = n % 3 ? "False" : "True";
            else if (def.contains("integer"))
                v = QByteArray::number(n % 17);
            else if (name == "StartDate" || name == "EndDate")
                v = "2025-01-01";
            else
                v = "X" + QByteArray::number(n % 97);
            insert.BindText(int(c + 1), v);
        }
        insert.Step();
    }
    insert.Finalize();
    transaction.Commit();
}
// The lock is held for the whole answer, so requests from several threads are served one at a
// time. beforeQuery and editReply run under it too and must not call requests or clearRequests,
// because the mutex is not recursive. A request is recorded even while the server is down.
bool FakeItemServer::send(norvik::TRxTx &rx)
{
    std::lock_guard lock(m_mutex);
    const QByteArray request = rx.RequestLines.value(0);
    m_requests << request;
    if (down) {
        rx.ReplyLines = {"STAT" + Bar + "Cannot connect to server"};
        return false;
    }
    // An exception while answering, such as one from a bad statement, becomes a STAT line, so the
    // caller sees a refused request and not a throw.
    try {
        rx.ReplyLines = answer(request);
    } catch (const std::exception &e) {
        rx.ReplyLines = {"STAT" + Bar + "TDMS.SQL_Query - " + QByteArray(e.what())};
    }
    return rx.GetStat().startsWith("OK" + Bar);
}

// Field 0 must be SQL and field 1 names the command; the statement or table name is in field 2, an
// event's name in field 3. Any other request, an empty one included, gets the plain OK line.
QByteArrayList FakeItemServer::answer(const QByteArray &request)
{
    const QList<QByteArray> f = request.split('\xA6');
    const QByteArray ok = "STAT" + Bar + "OK" + Bar + "0";
    if (f.value(0) != "SQL")
        return {ok};
    if (f.value(1) == "EVENT") {
        norvik::TSQLQuery q(&db);
        // LIKE ignores ASCII case, and an underscore in the name matches any one character. Only
        // the first row found is used.
        q.SetSQL("SELECT LastUpdate FROM Events WHERE Event LIKE ?1");
        q.BindText(1, f.value(3));
        // An event without a row answers with the zero date of OLE-style date values, which sorts
        // before any present-day time.
        const QByteArray time = q.Open() ? q.ColumnText(0) : QByteArray("1899-12-30 00:00:00");
        return {"LastUpdate" + Bar + time, ok};
    }
    if (f.value(1) == "FIELDS") {
        QByteArrayList lines{"DATA"};
        // This lookup is exact, unlike the LIKE below: the key must have the case that the request
        // uses.
        if (fieldLines.contains(f.value(2)))
            return lines << fieldLines.value(f.value(2)) << Bar + "DATA" << ok;
        norvik::TSQLQuery q(&db);
        q.SetSQL("SELECT sql FROM sqlite_master WHERE type='table' AND name LIKE ?1");
        q.BindText(1, f.value(2));
        if (q.Open()) {
            // Skips the CREATE TABLE line and the closing bracket. A line such as "PStatus
            // char(1),\r" then loses its carriage return and comma. An unknown table yields a data
            // block with no lines.
            const QList<QByteArray> text = q.ColumnText(0).split('\n');
            for (qsizetype i = 1; i + 1 < text.size(); ++i) {
                QByteArray line = text[i];
                while (line.endsWith('\r') || line.endsWith(','))
                    line.chop(1);
                lines << line;
            }
        }
        return lines << Bar + "DATA" << ok;
    }
    if (f.value(1) != "QUERY")
        return {ok};
    // Called before the statement is prepared, so rows the hook changes already show in this
    // reply.
    if (beforeQuery)
        beforeQuery(request);
    norvik::TSQLQuery q(&db);
    q.SetSQL(f.value(2));
    // The declared type decides how SQLiteFieldText formats a value. SQLite reports one only for a
    // plain table column, not for an expression.
    const int columns = db.ColumnCount(q.Statement());
    QList<QByteArray> names, types;
    for (int i = 0; i < columns; ++i) {
        names << db.ColumnName(q.Statement(), i);
        types << db.ColumnDeclType(q.Statement(), i);
    }
    // The line of column names is sent even when no row follows.
    QByteArrayList lines{"DATA", names.join(Bar)};
    while (q.Step() == norvik::TSQLQuery::Row) {
        QList<QByteArray> values;
        for (int i = 0; i < columns; ++i)
            values << norvik::SQLiteFieldText(types[i], db.ColumnText(q.Statement(), i));
        // A value holding line breaks splits its row over reply lines.
        lines << values.join(Bar).replace("\r\n", "\n").split('\n');
    }
    lines << "" << Bar + "DATA" << ok;
    // The hook gets the complete reply, markers and STAT line included, so it can also turn a good
    // answer into a refusal.
    return editReply ? editReply(request, lines) : lines;
}

} // namespace item_test
