/*
 * Asks the site server for the names of the parked sales or for one table's figures and turns the
 * text reply into till values. The overloads that take FoundationModules only forward its store
 * and server link to the ones that do the work. Those send through ask, which logs a failure, and
 * then read the filled TRxTx themselves. Outputs are reset before the request goes out, so a
 * failure leaves no old values behind.
 */
#include "TableQueries.h"

#include "core/base/Cp1252.h"
#include "core/base/RxTx.h"
#include "till/foundation/base/ChatWire.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/TillLog.h"
#include "till/foundation/TillServer.h"

namespace norvik::TableQueries {

namespace {

bool ask(TStore &Store, TillServer &Server, TRxTx &rx, const QStringList &fields, const QString &caller)
{
    QStringList command{QStringLiteral("TABLE"), Store.GetStoreNumber()};
    command += fields;
    rx.AddLine(commandBytes(command));
    if (Server.SendQuery(rx, 3))
        return true;
    TillLog(caller + QStringLiteral(" - ") + Cp1252::toUnicode(rx.GetStat()));
    return false;
}

} // namespace

void GetTableNames(FoundationModules &Foundation, QStringList &List)
{
    GetTableNames(Foundation.Store(), Foundation.Server(), List);
}

bool GetTableValue(FoundationModules &Foundation, const QString &Name, Currency &Value, int &Covers)
{
    return GetTableValue(Foundation.Store(), Foundation.Server(), Name, Value, Covers);
}

void GetTableNames(TStore &Store, TillServer &Server, QStringList &List)
{
    List.clear();
    TRxTx rx;
    if (!ask(Store, Server, rx, {QStringLiteral("NAMES")}, QStringLiteral("TfSuspend.GetTableNames")))
        return;
    const QByteArrayList &lines = rx.ReplyLines;
    qsizetype i = 0;
    // Without a DATA line i ends past the list, the second loop does not run and List stays empty.
    while (i < lines.size() && lines[i] != "DATA")
        ++i;
    for (++i; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        // A status line also ends the names, in case the closing marker is absent.
        if (line.startsWith("\xA6" "DATA") || ChatWire::isStatusLine(line))
            break;
        if (!line.trimmed().isEmpty())
            List << Cp1252::toUnicode(line);
    }
}

bool GetTableValue(TStore &Store, TillServer &Server, const QString &Name, Currency &Value, int &Covers)
{
    Value = Currency();
    Covers = -1;
    TRxTx rx;
    if (!ask(Store, Server, rx, {QStringLiteral("VALUE"), Name}, QStringLiteral("TfSuspend.GetTableValue")))
        return false;
    Currency value;
    // Text that does not parse leaves Value at zero, and the call still answers true.
    if (Currency::tryParse(rx.GetValue("VALUE").trimmed().toStdString(), value))
        Value = value;
    bool ok = false;
    const int covers = rx.GetValue("COVERS").trimmed().toInt(&ok);
    Covers = ok ? covers : -1;
    return true;
}

} // namespace norvik::TableQueries
