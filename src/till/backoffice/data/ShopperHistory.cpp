/*
 * Turns a shopper's purchase rows into report lines in two stages. Report first fills the work
 * table, either by copying records from the local purchase log or by loading the shopper server's
 * reply. Lines then reads that table alone, so both sources share one layout, and it can also run
 * by itself on a table filled earlier. Each way of filling checks that the state and data folders
 * differ before it touches a table.
 */
#include "ShopperHistory.h"

#include "ShopperChooser.h"
#include "core/base/Cp1252.h"
#include "core/base/Exceptions.h"
#include "core/FileResolver.h"
#include "core/base/RxTx.h"
#include "dbf/DbfTable.h"
#include "dbf/NtxTable.h"
#include "shopper/ShopperHistory.h"
#include "till/foundation/base/ChatWire.h"
#include "till/foundation/base/DbfDataSet.h"
#include "till/foundation/EntryConversions.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/base/TillUi.h"
#include "till/sale/customers/KavShopper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace norvik {

namespace {

constexpr int LineWidth = 40;
// Text of 27 and an amount of 12 make 39 characters, one short of the full rule of 40.
constexpr int TextWidth = 27;
const QByteArray Rule(LineWidth, '-');

struct Movement {
    const char *code;
    const char *label;
};
// Codes are compared with the trimmed, upper-cased PRODCODE, so they must be upper case here. A
// code not listed gets no line of its own, just the balance line.
const Movement Movements[] = {{"PTS", "Used Shopper Dollars"},
                              {"BONUS", "Bonus Shopper Dollars"},
                              {"DEPOSIT", "Deposit Shopper Dollars"},
                              {"REFUND", "Refund Shopper Dollars"}};

QByteArray amount12(Currency value)
{
    // Pads but does not cut: an amount of more than 12 characters widens the line.
    return QByteArray::fromStdString(value.toFixed(2)).rightJustified(12);
}

QByteArray padded(const QByteArray &text)
{
    return text.left(TextWidth).leftJustified(TextWidth);
}

Currency numberOf(const dbf::DbfTable &t, const char *field)
{
    // An empty or unreadable field counts as zero. Otherwise the number scaled to four decimals is
    // the raw Currency value, so 2.5 goes in as 25000.
    const dbf::DbfNumber n = t.number(field);
    return (!n.empty && !n.invalid) ? Currency::fromRaw(n.scaled(4)) : Currency();
}

QByteArray dateText(const dbf::DbfDate &d)
{
    if (!d.isValid())
        return {};
    return QByteArray::number(d.day).rightJustified(2, '0') + '/' + QByteArray::number(d.month).rightJustified(2, '0')
           + '/' + QByteArray::number(d.year).rightJustified(4, '0');
}

// "2.50" → "2.5", "3.00" → "3".
QString withoutTrailingZeros(QString text)
{
    // Without this test a whole number would lose its own zeros, "10" becoming "1".
    if (!text.contains(u'.'))
        return text;
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    return text;
}

QString samePath(const QString &path)
{
    // The canonical path is empty for a folder that does not exist, hence the fallback to the
    // absolute path. Where it exists, links are resolved, so two routes to one folder compare
    // equal.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return QDir::cleanPath(canonical.isEmpty() ? QDir(path).absolutePath() : canonical);
}

} // namespace

QByteArray HistoryItemLine(const QString &Quantity, Currency Qty, const QByteArray &Description, Currency Amount)
{
    // Half-even rounding decides whether the quantity shows: 1.4 rounds to 1 and gets no prefix,
    // while 1.50 rounds to 2 and prints as "1.5 x ". The prefix uses up part of the 27 characters,
    // so a long description is cut sooner.
    const bool one = Qty.roundTo(Currency::fromInt(1), Rounding::HalfEven) == Currency::fromInt(1);
    const QByteArray prefix = one ? QByteArray() : Cp1252::fromUnicode(withoutTrailingZeros(Quantity)) + " x ";
    return padded(prefix + Description.trimmed()) + amount12(Amount);
}

QString TShopperHistory::WorkPath() const
{
    return FileResolver::resolve(m_ctx.StateFolder, QString::fromLatin1(WorkTable));
}

QString TShopperHistory::CustomerCaption() const
{
    return (QStringLiteral("Customer: ") + m_ctx.Shopper.Name).left(60);
}

bool TShopperHistory::foldersApart()
{
    if (samePath(m_ctx.StateFolder) != samePath(m_ctx.DataFolder))
        return true;
    m_ctx.Ui.MessageOk(QString::fromLatin1(SameFolderText), QString::fromLatin1(SorryCaption));
    return false;
}

bool TShopperHistory::CopyShopperHistory(int Count)
{
    if (!foldersApart())
        return false;
    const QByteArray account = Cp1252::fromUnicode(m_ctx.Shopper.TrimmedAccount);
    dbf::NtxTable log;
    shopper::openPurchaseLog(log, m_ctx.DataFolder);
    try {
        const std::vector<std::uint32_t> recNos = shopper::historyRecords(log, account, Count);
        if (recNos.empty()) {
            log.close();
            return false;
        }
        const std::string work = QFile::encodeName(WorkPath()).toStdString();
        log.table().copyStructure(work, true);
        dbf::DbfTable out;
        out.open(work, dbf::DbfTable::OpenMode::Exclusive);
        // Rows are appended in the order of recNos. Lines reads the work table from top to bottom
        // without an index, so this order is also the order of the report.
        for (const std::uint32_t r : recNos) {
            log.goTo(r);
            // The same structure: every field's bytes as stored.
            out.append();
            for (int i = 0; i < int(out.fields().size()); ++i)
                out.setRaw(i, log.table().raw(i));
            out.post();
        }
        out.close();
    } catch (...) {
        // The work table, local to the try block, is already destroyed here; the log is closed
        // before the error goes on to the caller.
        log.close();
        throw;
    }
    log.close();
    return true;
}

bool TShopperHistory::FetchShopperHistory(int Count)
{
    if (!foldersApart())
        return false;
    const QString account = m_ctx.Shopper.TrimmedAccount;
    if (account.isEmpty() || ShopperUnsendable(account))
        return false;
    const QString count = QString::number(qBound(0, Count, shopper::AllDockets));
    const QByteArray line = commandBytes({QStringLiteral("SHOPPER"), QStringLiteral("HISTORY"), account, count});
    TRxTx rx;
    try {
        rx.ReplyLines = m_ctx.Shopper.request({line});
    } catch (const SilentAbort &) {
        return false;
    }
    // An empty block (specs only) is no history either.
    const int data = rx.Find("DATA");
    if (data < 0 || data + 2 >= rx.ReplyLines.size() || rx.ReplyLines[data + 2].startsWith("\xA6" "DATA"))
        return false;
    TDbfDataSet work(QStringLiteral("tWorkLog"), QString::fromLatin1(WorkTable));
    work.DatabaseName = m_ctx.StateFolder;
    const bool loaded = m_ctx.DM.LoadDataReply(rx, work);
    // Closed before returning, because Lines opens the same file by its path.
    work.Close();
    return loaded;
}

QList<QByteArray> TShopperHistory::Report(int Count)
{
    // A request for 250 dockets becomes 100; 0 passes through and keeps its meaning of all.
    const int count = qBound(0, Count, MaxCount);
    if (m_ctx.Local()) {
        // The fill methods repeat this check, but answer with the same false as for no history.
        // Checking here first keeps the "no history" box from following the folder box.
        if (!foldersApart())
            return {};
        if (!CopyShopperHistory(count)) {
            m_ctx.Ui.MessageOk(QString::fromLatin1(NoHistoryText), QString::fromLatin1(SorryCaption));
            return {};
        }
    } else {
        if (!m_ctx.Connect()) {
            m_ctx.Ui.MessageOk(QString::fromLatin1(NoServerText), QString::fromLatin1(SorryCaption));
            return {};
        }
        if (!foldersApart())
            return {};
        if (!FetchShopperHistory(count)) {
            m_ctx.Ui.MessageOk(QString::fromLatin1(NoHistoryText), QString::fromLatin1(SorryCaption));
            return {};
        }
    }
    return Lines();
}

QList<QByteArray> TShopperHistory::Lines()
{
    QList<QByteArray> lines;
    const QDateTime now = m_ctx.Now();
    lines << "- - - PRINTED on " + now.toString(QStringLiteral("dd/MM/yyyy hh:mm")).toLatin1() + " - - -";
    const QByteArray term = Cp1252::fromUnicode(m_ctx.TermID);
    if (m_ctx.Ini.PrintStoreNumber.GetValue())
        lines << "      Store: " + Cp1252::fromUnicode(m_ctx.StoreNumber) + " Till " + term;
    else
        lines << "       Till: " + term;

    dbf::DbfTable t;
    t.open(QFile::encodeName(WorkPath()).toStdString(), dbf::DbfTable::OpenMode::ReadOnly);
    try {
        QByteArray docket;
        // Needed for a first row whose docket is blank: it equals the initial empty docket and
        // would otherwise get no heading.
        bool first = true;
        bool items = false;
        bool moved = false;
        for (t.goTop(); !t.eof(); t.skip()) {
            const QByteArray thisDocket = QByteArray::fromStdString(t.text("DOCKET")).trimmed();
            // A heading is printed whenever the docket differs from the row before, so the rows of
            // one docket must stand together in the table.
            if (first || thisDocket != docket) {
                lines << Rule;
                lines << "Sale No: " + thisDocket + "  - On: " + dateText(t.date("SALEDATE"));
                docket = thisDocket;
                first = false;
                items = moved = false;
            }
            const QByteArray description = QByteArray::fromStdString(t.text("DESCRIPTIO")).trimmed();
            const Currency amount = numberOf(t, "AMOUNT");
            const dbf::DbfNumber group = t.number("GROUP");
            // Only a readable GROUP of exactly 99 makes a shopper dollar row; an empty or invalid
            // group is printed as an ordinary item.
            if (!(!group.empty && !group.invalid && group.scaled(0) == 99)) {
                const Currency qty = numberOf(t, "QTY");
                lines << HistoryItemLine(QtyToStr(m_ctx.Ini, qty), qty, description, amount);
                items = true;
                continue;
            }
            // The subtotal rule comes once per docket, between its items and its first shopper
            // dollar row. A docket without items before that row gets none.
            if (items && !moved)
                lines << QByteArray(26, ' ') + QByteArray(14, '-');
            moved = true;
            const QByteArray code = QByteArray::fromStdString(t.text("PRODCODE")).trimmed().toUpper();
            // The label tells the direction, so the sign is dropped: -5.00 prints as 5.00.
            for (const Movement &m : Movements)
                if (code == m.code)
                    lines << padded(m.label) + amount12(amount < Currency() ? -amount : amount);
            // The balance is taken from the description, as the text after the first dollar sign:
            // "X $12.50" gives "12.50", set right in 12 characters. Without a dollar sign the
            // amount stays blank.
            const qsizetype dollar = description.indexOf('$');
            const QByteArray balance = dollar < 0 ? QByteArray() : description.mid(dollar + 1).trimmed();
            lines << padded("Shopper Dollar Balance") + balance.left(12).rightJustified(12);
        }
    } catch (...) {
        t.close();
        throw;
    }
    t.close();
    lines << Rule;
    return lines;
}

} // namespace norvik
