#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

namespace norvik {

namespace dbf {
class DbfTable;
}

class TIni;
class TLIni;
class TStore;
class TillPaths;

// The business-intelligence export: every posted transaction header and line of a till is appended,
// as comma-separated values, to three text files in the data folder, which the server uploads and
// empties. Main thread of the till.
namespace VardoBI {

inline const QString TransactionFile = QStringLiteral("vbiTransaction.txt");
inline const QString DetailsFile = QStringLiteral("vbiTransactionDetails.txt");
inline const QString PaymentMethodsFile = QStringLiteral("vbiTransactionPaymentMethods.txt");

// What the export needs of the till's settings.
struct TContext {
    bool enabled = false; // Options:ExportToVardo of the shared store
    QByteArray storeId;   // the store id of the shared store
    QByteArray termId;    // the terminal id of the terminal store
    QString dataPath;     // the shared data folder
};
using ContextSource = std::function<TContext()>;

// Where the settings come from: the foundation modules install the till's own (TillContext) while
// they live, tests their own. Without a source the export is off.
void SetContextSource(ContextSource source);
TContext Context();
// The till's settings: Options:ExportToVardo and the store id of the shared store, the terminal
// store's terminal id and the data folder.
TContext TillContext(TIni &ini, TLIni &lini, TStore &store, const TillPaths &paths);

// Store id, terminal id and transaction number, each trimmed, joined.
QByteArray TransactionKey(const TContext &context, const QByteArray &number);

// Appends the values, trimmed and joined by ",", and CR LF to the file of the data folder, under the
// file's lock (10 tries 33 ms apart). Throws std::runtime_error
// "Failed to update Vardo Business Intelligence file "<file>"" when it cannot.
void AppendLine(const QString &fileName, const QList<QByteArray> &values);
// Where the lines go instead of their files while set on this thread (empty: the files): the
// file's path and the whole line. A caller that appends them itself makes each append once.
using LineSink = std::function<void(const QString &path, const QByteArray &line)>;
void SetLineSink(LineSink sink);

// Called after a POSHEAD row was posted, with the table on that row: its header line and one line per
// tender used. Never throws: a failure is written to the till's status log and the post goes on.
void ExportPosHead(const dbf::DbfTable &head);
// Called after a POSLINE row was posted: its detail line (not for a quantity of 0). Never throws.
void ExportPosLine(const dbf::DbfTable &line);

// The payment lines of a header, and the one of an exported tender kind (TenderEntry::ExportKind: 0
// cash, 1 cheque, 2 voucher, 3-8 cards; nothing when its amount is 0; another kind throws
// std::out_of_range).
void WritePaymentMethods(const TContext &context, const dbf::DbfTable &head);
void AddPaymentLine(const TContext &context, const dbf::DbfTable &head, int kind);

// A number field in its shortest form with "." ("12.5", "5"); a blank field gives an empty text.
QByteArray NumberText(const dbf::DbfTable &table, const char *field);

} // namespace VardoBI

} // namespace norvik
