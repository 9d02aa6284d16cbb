#pragma once

// A data folder with transaction headers and lines dated relative to today, and tables read back
// with python3-dbf.

#include "dbf/DbfTable.h"
#include "schema/TableDefs.h"
#include "server/tables/SrvDM.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace norvik::test
{

inline std::string nativePath(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

// Every general table of a new site, the Debug folder for the status log.
inline void makeGeneralTables(const QString &dir)
{
    TSrvDM dm;
    dm.SetDataPath(dir);
    for (const TableDef &def : GeneralTableDefs())
        dm.CreateFromSite(def, QString::fromStdString(def.file));
    QDir(dir).mkpath(QStringLiteral("Debug"));
}

inline QByteArray dbfDate(const QDate &date)
{
    return date.isValid() ? date.toString(QStringLiteral("yyyyMMdd")).toLatin1() : QByteArray();
}

// Appends rows of field=value texts.
inline void appendRows(const QString &path, const QList<QMap<QByteArray, QByteArray>> &rows)
{
    dbf::DbfTable t;
    t.open(nativePath(path));
    for (const auto &row : rows) {
        t.append();
        for (auto it = row.begin(); it != row.end(); ++it)
            t.setText(it.key().toStdString(), it.value().toStdString());
        t.post();
    }
}

// The sales of the fixture: headers 1001..1005 and their lines, plus a line of no header.
//   1004 today, 1001 today-31 (two lines), 1002 today-30, 1003 today-40, 1005 without a date.
inline void addSales(const QString &dir)
{
    const QDate today = QDate::currentDate();
    auto head = [](const char *number, const QDate &date, const char *type) {
        return QMap<QByteArray, QByteArray>{
            {"NUMBER", number}, {"INVDATE", dbfDate(date)}, {"TR_TYPE", type}};
    };
    appendRows(dir + QStringLiteral("/POSHEAD.DBF"),
               {head("1004", today, "PUR"), head("1001", today.addDays(-31), "PUR"),
                head("1002", today.addDays(-30), "PUR"), head("1003", today.addDays(-40), "CHG"),
                head("1005", QDate(), "NS")});
    auto line = [](const char *code, const char *trsnum) {
        return QMap<QByteArray, QByteArray>{{"CODE", code}, {"TRSNUM", trsnum}, {"QTY", "1"}};
    };
    appendRows(dir + QStringLiteral("/POSLINE.DBF"),
               {line("L1004", "1004"), line("L1001A", "1001"), line("ORPHAN", "9999"), line("L1002", "1002"),
                line("L1003", "1003"), line("L1001B", "1001"), line("L1005", "1005")});
}

// One field of every record that is not deleted, trimmed, as python3-dbf reads the table.
inline QStringList column(const QString &path, const char *field)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import dbf,sys\n"
                            "t=dbf.Table(sys.argv[1]); t.open()\n"
                            "for r in t:\n"
                            "    if not dbf.is_deleted(r): print(str(r[sys.argv[2]]).strip())\n"),
             path, QString::fromLatin1(field).toLower()});
    p.waitForFinished(30000);
    if (p.exitCode() != 0)
        return {QStringLiteral("python3-dbf failed: ") + QString::fromLocal8Bit(p.readAllStandardError())};
    QStringList out = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n');
    if (!out.isEmpty() && out.back().isEmpty())
        out.removeLast();
    return out;
}

// "05 Mar 2026"
inline QByteArray shownDate(const QDate &date)
{
    return QLocale(QLocale::English).toString(date, QStringLiteral("dd MMM yyyy")).toLatin1();
}

// Name and bytes of every file directly in the folder but the status log's.
inline QMap<QString, QByteArray> folderBytes(const QString &dir)
{
    QMap<QString, QByteArray> files;
    for (const QString &name : QDir(dir).entryList(QDir::Files)) {
        QFile f(dir + u'/' + name);
        if (f.open(QIODevice::ReadOnly))
            files[name] = f.readAll();
    }
    return files;
}

} // namespace norvik::test
