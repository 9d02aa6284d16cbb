/*
 * Picks the purchase-log rows of an account's latest dockets. historyRecords gathers the account's
 * record numbers through the index or by a full walk, reads the docket of each in log order and
 * lets firstHistoryRow decide where to cut. openPurchaseLog prepares the table for it.
 */
#include "shopper/ShopperHistory.h"

#include "core/FileResolver.h"
#include "dbf/ExpressionValue.h"
#include "dbf/NtxTable.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <stdexcept>

namespace norvik::shopper {

namespace {

// Leading blanks stay, so a stored " A1" does not equal "A1".
QByteArray upperTrimmed(QByteArray text)
{
    while (text.endsWith(' '))
        text.chop(1);
    for (char &c : text)
        c = dbf::xbUpper(c);
    return text;
}

QByteArray docketOf(const dbf::DbfTable &t)
{
    return QByteArray::fromStdString(t.text("DOCKET")).trimmed();
}

} // namespace

std::size_t firstHistoryRow(const std::vector<QByteArray> &dockets, int count)
{
    if (dockets.empty())
        return 0;
    const int wanted = count <= 0 || count > AllDockets ? AllDockets : count;
    std::size_t first = dockets.size() - 1;
    int seen = 1;
    // Walks back from the newest row and stops where one docket too many would begin. With dockets
    // 7, 7, 8, 9, 9 and a count of 2 it passes both 9s and the 8, meets 7 with seen already 2, and
    // returns index 2.
    for (std::size_t i = dockets.size() - 1; i > 0; --i) {
        if (dockets[i - 1] != dockets[i]) {
            if (seen == wanted)
                break;
            ++seen;
        }
        first = i - 1;
    }
    return first;
}

bool sameAccount(const QByteArray &stored, const QByteArray &account)
{
    return upperTrimmed(stored) == upperTrimmed(account.trimmed());
}

std::vector<std::uint32_t> historyRecords(dbf::NtxTable &log, const QByteArray &account, int count)
{
    const QByteArray wanted = upperTrimmed(account.trimmed());
    std::vector<std::uint32_t> recNos;
    if (wanted.isEmpty())
        return recNos;
    dbf::DbfTable &t = log.table();
    auto matches = [&] { return upperTrimmed(QByteArray::fromStdString(t.text("ACCOUNTNUM"))) == wanted; };
    if (log.currentIndex()) {
        if (log.seek(std::string_view(wanted.constData(), size_t(wanted.size()))))
            for (; !log.eof() && matches(); log.skip())
                recNos.push_back(log.recNo());
        // Equal keys stand together in the index, so the loop may end at the first mismatch.
        // Sorting by record number then restores log order, which the docket runs depend on.
        std::sort(recNos.begin(), recNos.end());
    } else {
        for (log.goTop(); !log.eof(); log.skip())
            if (matches())
                recNos.push_back(log.recNo());
    }
    std::vector<QByteArray> dockets;
    dockets.reserve(recNos.size());
    for (const std::uint32_t r : recNos) {
        log.goTo(r);
        dockets.push_back(docketOf(t));
    }
    const std::size_t first = firstHistoryRow(dockets, count);
    recNos.erase(recNos.begin(), recNos.begin() + std::ptrdiff_t(first));
    return recNos;
}

void openPurchaseLog(dbf::NtxTable &log, const QString &dataFolder)
{
    const QString path = FileResolver::resolve(dataFolder, QStringLiteral("TRACKLOG.DBF"));
    if (!QFileInfo::exists(path))
        throw std::runtime_error("The purchase log TRACKLOG.DBF is missing");
    log.open(QFile::encodeName(path).toStdString(), dbf::DbfTable::OpenMode::ReadOnly);
    const QString index = FileResolver::resolve(dataFolder, QStringLiteral("TRACKLOG.NTX"));
    // A missing index is no error, as historyRecords can also walk the log.
    if (QFileInfo::exists(index)) {
        log.attach({QFile::encodeName(index).toStdString()});
        log.setOrder("TRACKLOG");
    }
}

} // namespace norvik::shopper
