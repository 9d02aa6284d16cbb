// Text search of the item cache for the popup menu.
#include "KavDataSQL.h"

#include "core/base/Cp1252.h"

#include <sqlite3.h>

namespace norvik {

namespace {

// A word as a LIKE pattern that matches it literally anywhere in the field.
QByteArray likePattern(const QString &Word)
{
    QByteArray pattern("%");
    for (char c : Cp1252::fromUnicode(Word)) {
        // The backslash is the character SearchItems names in its ESCAPE clause, so "5%" becomes
        // "%5\%%" and finds a real percent sign.
        if (c == '%' || c == '_' || c == '\\')
            pattern += '\\';
        pattern += c;
    }
    return pattern + '%';
}

// Finalises the statement on every way out.
struct StatementGuard {
    TSQLiteDB &db;
    sqlite3_stmt *statement;
    ~StatementGuard() { db.Finalize(statement); }
};

QString columnText(sqlite3_stmt *Statement, int Column)
{
    // The text is fetched before its byte count, the order SQLite asks for, and a NULL column
    // gives an empty string.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(Statement, Column));
    return text ? Cp1252::toUnicode(QByteArrayView(text, sqlite3_column_bytes(Statement, Column))) : QString();
}

} // namespace

// Splits at spaces alone, so a tab stays inside a word; leading, trailing and repeated spaces give
// no empty words.
QStringList TDMS::SearchWords(const QString &Text)
{
    QStringList words;
    QString word;
    for (QChar c : Text) {
        if (c == u' ' && !word.isEmpty()) {
            words << word;
            word.clear();
        } else if (c != u' ') {
            word += c;
        }
    }
    if (!word.isEmpty())
        words << word;
    return words;
}

QList<TDMS::TFoundItem> TDMS::SearchItems(const QString &Text, bool InNotes)
{
    return SearchItems(Text, InNotes, 0, -1);
}

// Each word adds a condition on the same field, so "red box" finds items holding both words in
// whatever order. Without words or a filter the whole table is listed.
QList<TDMS::TFoundItem> TDMS::SearchItems(const QString &Text, bool InNotes, char Filter, int Number)
{
    const QStringList words = SearchWords(Text);
    const QByteArray field = InNotes ? "Notes" : "Caption";
    QByteArray sql = "SELECT PLU_NUM, Caption, Notes FROM PLU_Item";
    for (int i = 0; i < words.size(); ++i)
        sql += (i == 0 ? " WHERE " : " AND ") + field + " LIKE ? ESCAPE '\\'";
    const bool filtered = Number != -1 && (Filter == 'D' || Filter == 'G');
    if (filtered)
        sql += QByteArray(words.isEmpty() ? " WHERE " : " AND ") + (Filter == 'D' ? "DeptID" : "GroupID") + " = ?";
    QList<TFoundItem> found;
    StatementGuard guard{PosDB, PosDB.Prepare(sql)};
    for (int i = 0; i < words.size(); ++i)
        PosDB.BindText(guard.statement, i + 1, likePattern(words[i]));
    // The filter's placeholder stands last in the SQL text, so its number follows those of the
    // words: with two words it is 3.
    if (filtered)
        PosDB.BindText(guard.statement, int(words.size()) + 1, QByteArray::number(Number));
    while (PosDB.Step(guard.statement) == SQLITE_ROW)
        found.append({columnText(guard.statement, 0).trimmed(), columnText(guard.statement, 1),
                      columnText(guard.statement, 2)});
    return found;
}

} // namespace norvik
