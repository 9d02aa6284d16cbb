/*
 * Gives each store test its own server process and data folder, with shortcuts for filling the
 * folder and asking the server. A test lays out its data, calls start(), then sends requests
 * through reply(), status() or getTable(), which each open a new connection through ask(). The
 * source argument picks the loopback address the request comes from.
 */
#pragma once

// A server on a temporary site with store 101 laid out for the store tests.

#include "StoreTestUtil.h"

#include "core/FileResolver.h"
#include "support/TestClient.h"

#include <gtest/gtest.h>

namespace norvik::test {

inline const QByteArray Bar("\xA6");

class StoreServer : public ::testing::Test {
protected:
    ServerProcess server;

    // Requests go to the port one above the server's base.
    int port() const { return server.base() + 1; }
    QString dir() const { return server.dataDir(); }
    QString file(const QString &name) const { return FileResolver::resolve(dir(), name); }

    // Store 101 with tables, clerks and a department.
    void makeStore101()
    {
        // No index files are passed, so an index that already exists would not learn of these
        // rows.
        addRows(file("TABLE101.DBF"),
                {{{"ID", "101"}, {"NAME", "T1"}},
                 {{"ID", "102"}, {"NAME", "T2"}},
                 {{"ID", "103"}, {"NAME", "T3"}},
                 {{"ID", "105"}, {"NAME", "T5"}, {"STAT", "U"}, {"VALUE", "12.50"}},
                 {{"ID", "120"}, {"NAME", "R1"}, {"STATX", "R"}, {"RESVD", "SMITH 7PM"}},
                 {{"ID", "130"}, {"NAME", "D1"}, {"VALUE", "0.01"}},
                 {{"ID", "131"}, {"NAME", "D2"}},
                 {{"ID", "210"}, {"NAME", "T10"}}});
        // NUMBR is right-justified to five characters, as addClerks writes it. Category 5 rows are
        // the clerks, and CAROL is the inactive one.
        addRows(file("TRSUM101.DBF"),
                {{{"CATEG", "1"}, {"NUMBR", "    1"}, {"DESCRIP", "FOOD"}},
                 {{"CATEG", "5"}, {"NUMBR", "    7"}, {"DESCRIP", "ALICE"}, {"ACTIVE", "T"}},
                 {{"CATEG", "5"}, {"NUMBR", "    8"}, {"DESCRIP", "BOB"}, {"ACTIVE", "T"}},
                 {{"CATEG", "5"}, {"NUMBR", "    9"}, {"DESCRIP", "CAROL"}, {"ACTIVE", "F"}}});
    }

    void start()
    {
        // ASSERT_TRUE leaves only this method; a test that must stop here has to check
        // HasFatalFailure() itself.
        ASSERT_TRUE(server.start()) << "the server did not come up";
    }

    QList<QByteArray> reply(const char *line, const char *source = "127.0.0.1")
    {
        return ask(port(), line, source).lines;
    }
    QByteArray status(const char *line, const char *source = "127.0.0.1")
    {
        return ask(port(), line, source).status();
    }
    // The one-line reply that the request should get.
    static QList<QByteArray> only(const char *line) { return {bar(line)}; }

    // The fields of the reply line to GET.
    QList<QByteArray> getTable(const char *name, const char *source = "127.0.0.1")
    {
        // The name is added after bar() has run, so its bytes are sent as given.
        const Reply r = ask(port(), QList<QByteArray>{bar("TABLE|101|GET|") + name}, source);
        EXPECT_TRUE(r.ok()) << r.status().toStdString();
        // A reply without lines gives a list of one empty field, so taking the first field still
        // works.
        return r.lines.value(0).split('\xA6');
    }
};

} // namespace norvik::test
