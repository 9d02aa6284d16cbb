#pragma once

// Shopper links for tests: one that records each request and answers from a table, and one that
// sends straight to the shopper server program on loopback.

#include "support/TestClient.h"
#include "support/TestText.h"
#include "till/sale/customers/KavShopper.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace norvik::test {

// Records each request as its lines joined by "\n" ("|" for the separator); answers by the first
// line's first two fields, "STAT|OK|0" when the table has no answer.
class RecordingShopperLink : public TShopperLink {
public:
    bool Connected() override { return connected; }
    bool SendQuery(const QList<QByteArray> &Lines, QList<QByteArray> &Reply) override
    {
        QStringList text;
        for (const QByteArray &line : Lines)
            text << piped(line);
        sent << text.join(u'\n');
        const QString key = text.value(0).section(u'|', 0, 1);
        if (failing || failingKeys.contains(key))
            return false;
        for (const QByteArray &line : replies.value(key, {"STAT|OK|0"}))
            Reply << bar(line);
        return true;
    }
    bool connected = true;
    // Every request fails.
    bool failing = false;
    // Requests whose first two fields are one of these fail.
    QStringList failingKeys;
    QStringList sent;
    QMap<QString, QList<QByteArray>> replies;
};

// Requests straight to the shopper server program on loopback; a reply not ending in OK fails.
class ProcessShopperLink : public TShopperLink {
public:
    explicit ProcessShopperLink(int port) : m_port(port) {}
    bool Connected() override { return true; }
    bool SendQuery(const QList<QByteArray> &Lines, QList<QByteArray> &Reply) override
    {
        Reply = Client::request(m_port, Lines);
        return !Reply.isEmpty() && Reply.last().startsWith(bar("STAT|OK|"));
    }

private:
    int m_port;
};

} // namespace norvik::test
