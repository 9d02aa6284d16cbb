/*
 * Turns posted POSHEAD and POSLINE rows into comma-separated export lines. ExportPosHead and
 * ExportPosLine fetch a fresh context from the installed source, leave early when the export is
 * off or the row's total or quantity is zero, and build lines that start with the transaction key.
 * AppendLine sends each to its file in the data folder or to the thread's sink. Trouble below them
 * travels as exceptions; these two entry points catch and log it, so that posting goes on.
 */
#include "VardoBI.h"

#include "core/base/ByteText.h"
#include "core/base/Cp1252.h"
#include "core/base/Currency.h"
#include "core/ExportFile.h"
#include "core/FileResolver.h"
#include "dbf/DbfTable.h"
#include "KavIni.h"
#include "KavStore.h"
#include "TenderCatalogue.h"
#include "till/foundation/base/TillLog.h"
#include "till/foundation/base/TillPaths.h"

#include <mutex>
#include <stdexcept>
#include <string>

namespace norvik::VardoBI {

namespace {

std::mutex sourceMutex;
ContextSource contextSource;

QByteArray text(const dbf::DbfTable &table, const char *field)
{
    return trimBytes(QByteArray::fromStdString(table.text(field)));
}

// The field's value in 1/10000; blank counts as 0. A field that holds no number is an error.
Currency amount(const dbf::DbfTable &table, const char *field)
{
    // A field holding 12.5 becomes the raw value 125000. Unlike NumberText, which passes
    // unreadable text on, this throws, because its result decides whether a line is written and
    // enters the cash sum.
    const dbf::DbfNumber n = table.number(field);
    if (n.invalid)
        throw std::runtime_error("Field " + std::string(field) + " holds no number");
    return Currency::fromRaw(n.scaled(4));
}

QByteArray plain(Currency value)
{
    return QByteArray::fromStdString(value.toPlain());
}

// INVDATE as "YYYYMMDDHHNNSS"; a date field carries no time of day.
QByteArray dateTimeText(const dbf::DbfTable &table, const char *field)
{
    const dbf::DbfDate d = table.date(field);
    if (!d.isValid())
        return {};
    // A row dated 31 January 2024 gives "20240131000000".
    return QByteArray::fromStdString(table.text(field)) + "000000";
}

QByteArray lastFour(const QByteArray &number)
{
    return number.size() > 4 ? number.right(4) : number;
}

void logFailure(const QString &fileName)
{
    TillLog(QStringLiteral("Failed to update Vardo Business Intelligence file \"%1\"").arg(fileName));
}

} // namespace

TContext TillContext(TIni &ini, TLIni &lini, TStore &store, const TillPaths &paths)
{
    TContext c;
    c.enabled = ini.ReadBool(Setting::ExportToVardo);
    // Switched off, the context goes back with empty ids and folder, and the stores are not asked
    // for them.
    if (!c.enabled)
        return c;
    c.storeId = Cp1252::fromUnicode(store.GetStoreID());
    c.termId = Cp1252::fromUnicode(lini.GetTermID());
    c.dataPath = paths.DataPath;
    return c;
}

void SetContextSource(ContextSource source)
{
    std::lock_guard lock(sourceMutex);
    contextSource = std::move(source);
}

TContext Context()
{
    ContextSource source;
    {
        // Only the copy is made under the lock. The source runs after its release, so a slow one
        // holds up no other thread, and it may itself install a source.
        std::lock_guard lock(sourceMutex);
        source = contextSource;
    }
    return source ? source() : TContext();
}

QByteArray TransactionKey(const TContext &context, const QByteArray &number)
{
    // Store "001", terminal "02" and number " 1234" give "001021234"; no separator marks the
    // parts.
    return trimBytes(context.storeId) + trimBytes(context.termId) + trimBytes(number);
}

namespace {
thread_local LineSink lineSink;
} // namespace

void SetLineSink(LineSink sink)
{
    lineSink = std::move(sink);
}

void AppendLine(const QString &fileName, const QList<QByteArray> &values)
{
    if (values.isEmpty())
        return;
    // The values "A ", "" and "5" become "A,,5" and CR LF: an empty value still keeps its column.
    QByteArray line = trimBytes(values.front());
    for (qsizetype i = 1; i < values.size(); ++i)
        line += ',' + trimBytes(values[i]);
    line += "\r\n";
    try {
        // The folder is read from the source again here, not passed in, so a source must be
        // installed even for callers that hold their own context.
        const QString folder = Context().dataPath;
        if (folder.isEmpty())
            throw std::runtime_error("No data folder");
        const QString path = FileResolver::resolve(folder, fileName);
        if (lineSink)
            lineSink(path, line);
        else
            ExportFile::appendBytes(path, line);
    } catch (const std::exception &) {
        throw std::runtime_error(QStringLiteral("Failed to update Vardo Business Intelligence file \"%1\"")
                                     .arg(fileName)
                                     .toStdString());
    }
}

QByteArray NumberText(const dbf::DbfTable &table, const char *field)
{
    const dbf::DbfNumber n = table.number(field);
    if (n.empty)
        return {};
    // Text that is no number is exported as it stands instead of failing the line.
    if (n.invalid)
        return text(table, field);
    return plain(Currency::fromRaw(n.scaled(4)));
}

void AddPaymentLine(const TContext &context, const dbf::DbfTable &head, int kind)
{
    const TenderEntry *t = nullptr;
    for (const TenderEntry *e : TenderCatalogue::InExportOrder())
        if (e->ExportKind == kind)
            t = e;
    if (!t)
        throw std::out_of_range("No payment method of kind " + std::to_string(kind));
    Currency value = amount(head, t->HeadAmount);
    // The test comes before the change is taken off: cash of 50 with 12.5 change writes 37.5, and
    // cash handed back in full still writes a line with 0.
    if (value.isZero())
        return;
    if (t->isCash())
        value -= amount(head, "CHANGE_AMT");
    // Stays empty, but keeps its column, for a tender without a number field.
    QByteArray number;
    if (t->HeadNumber) {
        number = text(head, t->HeadNumber);
        // Card numbers leave the till only as their last four characters.
        if (t->Card != 0)
            number = lastFour(number);
    }
    AppendLine(PaymentMethodsFile, {TransactionKey(context, text(head, "NUMBER")), QByteArray::number(kind),
                                    number, plain(value), context.storeId});
}

void WritePaymentMethods(const TContext &context, const dbf::DbfTable &head)
{
    for (const TenderEntry *t : TenderCatalogue::InExportOrder())
        AddPaymentLine(context, head, t->ExportKind);
}

void ExportPosHead(const dbf::DbfTable &head)
{
    // Names the file being written, so that the catch block logs the right one. A failure among
    // the payment lines leaves the transaction line already written.
    QString file = TransactionFile;
    try {
        const TContext context = Context();
        if (!context.enabled || amount(head, "INVTOTAL").isZero())
            return;
        const QByteArray type = upperAscii(text(head, "TR_TYPE"));
        // A type other than CHG and PUR, a blank one included, is exported as 3.
        const QByteArray typeCode = type == "CHG" ? "2" : type == "PUR" ? "1" : "3";
        AppendLine(TransactionFile, {TransactionKey(context, text(head, "NUMBER")),
                                     typeCode,
                                     context.termId,
                                     text(head, "CUSTOMER"),
                                     NumberText(head, "INVTOTAL"),
                                     dateTimeText(head, "INVDATE"),
                                     {},
                                     text(head, "CLERK"),
                                     {},
                                     {},
                                     {},
                                     text(head, "STORNUM")});
        file = PaymentMethodsFile;
        WritePaymentMethods(context, head);
    } catch (...) {
        logFailure(file);
    }
}

void ExportPosLine(const dbf::DbfTable &line)
{
    try {
        const TContext context = Context();
        if (!context.enabled || amount(line, "QTY").isZero())
            return;
        AppendLine(DetailsFile, {TransactionKey(context, text(line, "TRSNUM")),
                                 text(line, "CODE"),
                                 NumberText(line, "QTY"),
                                 NumberText(line, "PRICE"),
                                 NumberText(line, "DISCOUNT"),
                                 {},
                                 {},
                                 context.storeId});
    } catch (...) {
        logFailure(DetailsFile);
    }
}

} // namespace norvik::VardoBI
