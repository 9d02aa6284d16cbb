// Loads rows from a text file into the tables of a site that --init-site prepared, through the DBF
// engine, keeping the indexes the tables have. One line each ("|" between fields, values taken as
// they stand, CP1252 bytes; blank lines and lines starting with "#" skipped):
//   add|TABLE.DBF|FIELD=value|...      appends a row, every number 0 before its values
//   set|TABLE.DBF|FIELD=value|...      sets fields of the table's first row
//   setting|Section|Ident|value        a key of the shared settings table (Tillex.DBF)
// The whole file is checked before anything is written. The server must not be running.
// Usage: site_rows DATAFOLDER ROWSFILE
#include "core/FileResolver.h"
#include "core/LockRetry.h"
#include "core/SettingsTable.h"
#include "dbf/NtxTable.h"
#include "schema/TableDefs.h"
#include "server/stores/OneStore.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

using namespace norvik;

namespace {

struct Line {
    int number = 0;
    QByteArray verb;
    QList<QByteArray> parts; // after the verb
};

std::string local(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

// The index files of a table that exist in the folder: the general reindex's, else the store's.
std::vector<std::string> indexesOf(const QString &folder, const QString &table)
{
    QStringList files;
    for (const TableIndexes &t : GeneralIndexes())
        if (QString::fromStdString(t.table).compare(table, Qt::CaseInsensitive) == 0)
            for (const IndexDef &i : t.indexes)
                files << QString::fromStdString(i.file);
    static const QRegularExpression storeTable(QStringLiteral("^(TRSUM|PLU__)(...)\\.DBF$"),
                                               QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = storeTable.match(table);
    if (m.hasMatch()) {
        const QByteArray store = m.captured(2).toUpper().toLatin1();
        files << (m.captured(1).toUpper() == u"TRSUM" ? TAStore::TrSumIndexFiles(store)
                                                      : TAStore::PluIndexFiles(store));
    }
    std::vector<std::string> found;
    for (const QString &f : files)
        if (FileResolver::exists(folder, f))
            found.push_back(local(FileResolver::resolve(folder, f)));
    return found;
}

void setFields(dbf::DbfTable &t, const Line &line)
{
    for (qsizetype i = 1; i < line.parts.size(); ++i) {
        const QByteArray &part = line.parts[i];
        const qsizetype eq = part.indexOf('=');
        const std::string field = part.left(eq).toStdString();
        if (t.fieldIndex(field) < 0)
            throw std::runtime_error("line " + std::to_string(line.number) + ": " + t.path() +
                                     " has no field " + field);
        const QByteArray value = part.mid(eq + 1);
        const dbf::DbfField &f = t.fields()[size_t(t.fieldIndex(field))];
        if (f.type == 'L')
            t.setLogical(field, value == "T");
        else
            t.setText(field, value.toStdString());
    }
}

void apply(const QString &folder, const Line &line)
{
    if (line.verb == "setting") {
        SettingsTable::Write(FileResolver::resolve(folder, QStringLiteral("Tillex.DBF")),
                             FileResolver::resolve(folder, QStringLiteral("Tillex.INI")),
                             SettingsTable::MakeKey(QString::fromLatin1(line.parts[0]),
                                                    QString::fromLatin1(line.parts[1])),
                             QString::fromLatin1(line.parts[2]), LockRetry::Server);
        return;
    }
    const QString table = QString::fromLatin1(line.parts[0]);
    if (!FileResolver::exists(folder, table))
        throw std::runtime_error("line " + std::to_string(line.number) + ": no table " +
                                 table.toStdString() + " in " + local(folder));
    dbf::NtxTable t;
    t.open(local(FileResolver::resolve(folder, table)));
    t.attach(indexesOf(folder, table));
    dbf::DbfTable &d = t.table();
    if (line.verb == "add") {
        d.append();
        for (const dbf::DbfField &f : d.fields())
            if (f.type == 'N')
                d.setNumber(f.name, 0);
    } else {
        d.goTop();
        if (d.eof())
            throw std::runtime_error("line " + std::to_string(line.number) + ": " + d.path() + " has no row");
        d.edit();
    }
    try {
        setFields(d, line);
        d.post();
    } catch (...) {
        d.cancel();
        throw;
    }
    t.close();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fputs("usage: site_rows DATAFOLDER ROWSFILE\n", stderr);
        return 2;
    }
    const QString folder = QFile::decodeName(argv[1]);
    QFile file(QFile::decodeName(argv[2]));
    if (!QFileInfo(folder).isDir() || !file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "site_rows: no data folder %s or no rows file %s\n", argv[1], argv[2]);
        return 2;
    }
    std::vector<Line> lines;
    int number = 0;
    for (QByteArray text : file.readAll().split('\n')) {
        ++number;
        text = text.trimmed();
        if (text.isEmpty() || text.startsWith('#'))
            continue;
        Line line{number, {}, text.split('|')};
        line.verb = line.parts.takeFirst();
        bool ok = (line.verb == "add" || line.verb == "set") && line.parts.size() >= 2;
        for (qsizetype i = 1; ok && line.verb != "setting" && i < line.parts.size(); ++i)
            ok = line.parts[i].indexOf('=') > 0;
        ok = ok || (line.verb == "setting" && line.parts.size() == 3);
        if (!ok) {
            std::fprintf(stderr, "site_rows: %s line %d is not add|TABLE|F=V..., set|TABLE|F=V... or "
                                 "setting|Section|Ident|value\n",
                         argv[2], number);
            return 2;
        }
        lines.push_back(std::move(line));
    }
    try {
        for (const Line &line : lines)
            apply(folder, line);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "site_rows: %s\n", e.what());
        return 1;
    }
    return 0;
}
