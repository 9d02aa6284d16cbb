/*
 * Turns sales, debtor payments and lists into text lines and sends them to up to three places at
 * once: a capture file, a print job file and the on-screen preview. A job runs in a fixed order:
 * the server names a job file for a printer, text is appended to that file, and a PRINT command
 * hands it to the spooler. WriteLn is the hub, steered by the shared switches Capture, Printing
 * and Preview and by JobName, so a document sets these before its first line. OpenReceiptJob
 * starts a receipt; CloseReceiptJob submits it, or abandonReceiptJob deletes it after a failure.
 * Within an AppendBatch the files stay open between lines and are closed before a job is submitted
 * or deleted.
 */
#include "KavPrint.h"

#include "KavInvoice.h"

#include "core/base/Cp1252.h"
#include "core/base/Exceptions.h"
#include "core/base/RxTx.h"
#include "core/base/SafeName.h"
#include "core/FileResolver.h"
#include "core/UnixFile.h"
#include "PrintMarkup.h"
#include "till/foundation/base/ChatWire.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/SaleState.h"
#include "till/foundation/base/TillClock.h"
#include "till/foundation/base/TillPaths.h"
#include "till/foundation/TillServer.h"
#include "till/foundation/base/TillUi.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/customers/KavShopper.h"
#include "till/sale/values/PosMoney.h"
#include "till/sale/modules/SaleModules.h"
#include "till/sale/journal/SaleValue.h"

#include <QFile>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace norvik {

namespace {

const QByteArray CrLf("\r\n");
const QByteArray Rule(40, '-');
// The printer names of the server are at most 8 characters.
constexpr int PrinterNameMax = 8;

// Hands the handler itself back, so a caller can check and call it in one expression. An unset
// handler ends in an AssertionFailure that carries its name.
template <class Event> Event &assigned(Event &event, const char *name)
{
    if (!event)
        throw AssertionFailure(TPosPrinter::Module, std::string(name) + " is not assigned");
    return event;
}

// Cp1252 has one byte per character, so the widths used for cutting and padding below count
// printed characters.
QByteArray bytes(const QString &text)
{
    return Cp1252::fromUnicode(text);
}

// A data value cut to a printed width.
QByteArray field(const QByteArray &label, const QString &value, int width)
{
    // The label counts towards the width: "Customer: " takes 10 of 35 bytes and leaves 25 for the
    // value.
    return (label + PrintMarkup::plain(value)).left(width);
}

// The request that hands a written job to the spooler.
QString printLine(const QByteArray &job)
{
    return commandLine({QStringLiteral("PRINT"), QStringLiteral("PRINT"), QString::fromLatin1(job)});
}

// Reads errno when called, so a caller builds this text before it closes or unlinks a file, which
// could change errno.
QString ioText(const QString &path)
{
    return path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

// A job or capture file read whole: no link followed, no FIFO waited on.
QByteArray readWhole(const QString &path)
{
    const int fd = OpenSharedInFolder(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        throw EInOutError("Cannot read " + SharedFileError(QFile::encodeName(path).toStdString(), errno));
    QFile file;
    // QFile takes over the descriptor only when this open succeeds; after a failure it must be
    // closed by hand or it leaks.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw EInOutError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()).toStdString());
    }
    QByteArray data = file.readAll();
    // readAll returns what it got even when reading broke off, so without this check a cut-off
    // file would pass as a whole one.
    if (file.error() != QFile::NoError)
        throw EInOutError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()).toStdString());
    return data;
}

} // namespace

// The default handlers set here keep references to both module sets, so these must outlive the
// printer.
TPosPrinter::TPosPrinter(FoundationModules &Foundation, SaleModules &Sale, QObject *owner)
    : QObject(owner), m_foundation(Foundation), m_sale(Sale)
{
    setObjectName(QStringLiteral("PosPrinter"));
    Sources = TReceiptSources::Standard(Foundation.Data(), Sale.Clerk(), Sale.Shopper());
    ClerkDrawer = [&Foundation, &Sale] {
        QString drawer;
        // Without a data module there is no drawer per clerk, and the store's drawer port is used.
        if (TDM *dm = Foundation.Data().DataModule())
            dm->GetClerkDrawer(Sale.Clerk().Number.trimmed(), true, drawer);
        else
            drawer = Foundation.Store().GetDrawerPort();
        return drawer;
    };
    Now = [&Foundation] { return Foundation.Clock().Now(); };
}

// Closes what a batch may have left open. A failed close is dropped, since a destructor must not
// throw.
TPosPrinter::~TPosPrinter()
{
    for (const auto &open : std::as_const(m_appendFiles))
        ::close(open.fd);
}

// Trimmed, so a port of blanks counts as no port and OpenReceiptJob requests nothing.
QString TPosPrinter::receiptPort() const
{
    return m_foundation.Store().GetPrintPort(1).trimmed();
}

QString TPosPrinter::output1() const
{
    return m_foundation.Store().GetPrintOutput(1).trimmed();
}

// "Both" answers yes to either question, and a text other than the three known ones answers no to
// both, which leaves printer and screen off.
bool TPosPrinter::outputIs(const QString &Output, bool Printer)
{
    return Output.compare(QLatin1String(Printer ? "Printer" : "Screen"), Qt::CaseInsensitive) == 0
           || Output.compare(QLatin1String("Both"), Qt::CaseInsensitive) == 0;
}

bool TPosPrinter::toPrinter() const
{
    return outputIs(output1(), true);
}

bool TPosPrinter::toScreen() const
{
    return outputIs(output1(), false);
}

// ---- Jobs -------------------------------------------------------------------------------------

bool TPosPrinter::IsJobName(QByteArrayView Name)
{
    // The shape is a printer name, ".L" and two digits. "BAR.L07" has n = 7: the dot is at 3, the
    // L at 4, the digits at 5 and 6, and "BAR" is left for the name check. At least 5 bytes are
    // needed so that the name part is not empty.
    const qsizetype n = Name.size();
    if (n < 5 || Name[n - 4] != '.' || Name[n - 3] != 'L' || !std::isdigit((unsigned char)Name[n - 2])
        || !std::isdigit((unsigned char)Name[n - 1]))
        return false;
    return IsSafeName(Name.first(n - 4), PrinterNameMax);
}

// An empty path means that the name is no job name, and callers test for that. The folder is
// joined without a separator, so GetPrintPath has to end with one.
QString TPosPrinter::JobPath(QByteArrayView Name) const
{
    if (!IsJobName(Name))
        return {};
    return m_foundation.Paths().GetPrintPath() + QFile::decodeName(QByteArray(Name.data(), Name.size()));
}

// An empty answer is the one sign of failure; the reason goes to BugTrack and, if the caller
// passed Stat, there as well.
QByteArray TPosPrinter::RequestJob(const QString &PrinterName, QByteArray *Stat)
{
    const QByteArray printer = bytes(PrinterName);
    if (!IsSafeName(printer, PrinterNameMax)) {
        m_foundation.Ui().BugTrack(
            QStringLiteral("No print job requested for the printer name \"%1\"").arg(PrinterName));
        if (Stat)
            *Stat = "No print job for this printer name";
        return {};
    }
    TRxTx rx;
    rx.AddLine(commandBytes({QStringLiteral("PRINT"), QStringLiteral("REQUEST"), PrinterName}));
    if (!m_foundation.Server().SendQuery(rx, 3)) {
        m_foundation.Ui().BugTrack(Cp1252::toUnicode(rx.GetStat()));
        if (Stat)
            *Stat = rx.GetStat();
        return {};
    }
    const QByteArray name = rx.GetValue("PRINT");
    // The job must belong to the printer asked for, ignoring case: for "bar" the answer "BAR.L07"
    // passes and "KIT.L07" does not. IsJobName comes first because it guarantees the 4 bytes that
    // are cut off next.
    const bool forPrinter = IsJobName(name)
                            && name.first(name.size() - 4).compare(printer, Qt::CaseInsensitive) == 0;
    if (!forPrinter) {
        m_foundation.Ui().BugTrack(QStringLiteral("Print job request for %1 answered \"%2\", which is no job of it")
                           .arg(PrinterName, Cp1252::toUnicode(name)));
        if (Stat)
            *Stat = "No print job for this printer";
        return {};
    }
    return name;
}

// True when the server accepted the original job. A missing, empty or refused job gives false,
// while file errors throw EInOutError.
bool TPosPrinter::SubmitJob(const QString &PrinterName, const QByteArray &Name, int Copies, QByteArray *Stat)
{
    // The files are closed before the server hears of the job, so a failed close throws here
    // instead of letting a damaged job print.
    endAppends();
    const QString path = JobPath(Name);
    // One stat answers both questions.
    struct stat job {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &job) != 0) {
        if (Stat)
            *Stat = "The print job file is missing";
        return false;
    }
    if (job.st_size <= 2) {
        // Only the server's head: nothing to print.
        DeleteJobFile(Name);
        if (Stat)
            *Stat = "The print job is empty";
        return false;
    }
    // The original counts as one of the copies: for Copies = 3 the loop makes two further jobs,
    // and the original is sent last. With 1, 0 or less only the original goes.
    if (Copies > 1) {
        // The data includes the head the server wrote, so a copy's file is truncated and
        // rewritten, not appended to.
        const QByteArray data = readWhole(path);
        for (int copy = 1; copy < Copies; ++copy) {
            const QByteArray name = RequestJob(PrinterName);
            const QString copyPath = JobPath(name);
            if (copyPath.isEmpty()) {
                m_foundation.Ui().BugTrack(QStringLiteral("Copy %1 of print job %2 skipped: no job for it")
                                   .arg(copy + 1)
                                   .arg(QString::fromLatin1(Name)));
                // A refused request costs this one copy; the remaining copies and the original are
                // still tried.
                continue;
            }
            // A job file of the shared print folder: never a link's target, never a FIFO.
            const int fd = OpenSharedInFolder(QFile::encodeName(copyPath).constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                              0666);
            if (fd < 0)
                throw EInOutError(SharedFileError(QFile::encodeName(copyPath).toStdString(), errno));
            qsizetype done = 0;
            while (done < data.size()) {
                // write may take only part of the data, so done marks where the next call goes on.
                const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
                if (n < 0 && errno == EINTR)
                    continue;
                // A result of 0 counts as a failure too, otherwise the loop could spin without
                // progress.
                if (n <= 0) {
                    const std::string why = ioText(copyPath).toStdString();
                    ::close(fd);
                    throw EInOutError(why);
                }
                done += n;
            }
            // Some file systems report a failed write only at close, so the copy is not sent
            // before close succeeds.
            if (::close(fd) != 0)
                throw EInOutError(ioText(copyPath).toStdString());
            // The outcome of a copy does not enter the result, which speaks for the original job
            // alone.
            m_foundation.Server().Tx(printLine(name), 3, true);
        }
    }
    // Without Stat the plain yes or no of Tx is enough. A caller that wants the reason takes the
    // SendQuery way, which yields the server's status text.
    if (!Stat)
        return m_foundation.Server().Tx(printLine(Name), 3, true);
    TRxTx rx;
    rx.AddLine(Cp1252::fromUnicode(printLine(Name)));
    if (m_foundation.Server().SendQuery(rx, 3))
        return true;
    *Stat = rx.GetStat();
    m_foundation.Ui().BugTrack(Cp1252::toUnicode(*Stat));
    return false;
}

// Batches may nest: only the one that finds m_batching off is the outer one, and only it closes
// the files. An inner batch leaves them open for the document around it.
TPosPrinter::AppendBatch::AppendBatch(TPosPrinter &printer) : m_printer(printer), m_outer(!printer.m_batching)
{
    m_printer.m_batching = true;
}

TPosPrinter::AppendBatch::~AppendBatch()
{
    if (!m_outer)
        return;
    // Also runs after finish(), when there is normally nothing left to close and endAppends does
    // nothing.
    m_printer.m_batching = false;
    try {
        m_printer.endAppends();
    } catch (...) {
        // Unwinding already: the first failure travels on.
    }
}

// The regular end of a batch. Here a failed close reaches the caller, whereas the destructor
// swallows it, so a document calls this before it submits its job.
void TPosPrinter::AppendBatch::finish()
{
    if (!m_outer)
        return;
    m_printer.m_batching = false;
    m_printer.endAppends();
}

// SubmitJob and DeleteJobFile call this in the middle of a batch too. Batching then stays on, and
// the next append opens its file again and continues at the end.
void TPosPrinter::endAppends()
{
    if (!m_replaceCapture.isEmpty()) {
        // The document wrote no capture: the last one goes all the same.
        ::unlink(QFile::encodeName(m_replaceCapture).constData());
        m_replaceCapture.clear();
    }
    // One failed close does not stop the others. The list is emptied before the throw, so no
    // descriptor is closed twice, and the first failure is the one reported.
    QString failed;
    for (const auto &open : std::as_const(m_appendFiles))
        if (::close(open.fd) != 0 && failed.isEmpty())
            failed = ioText(open.path);
    m_appendFiles.clear();
    if (!failed.isEmpty())
        throw EInOutError(failed.toStdString());
}

void TPosPrinter::writeAll(int Fd, const QString &Path, QByteArrayView Bytes)
{
    if (!WriteAll(Fd, Bytes.data(), size_t(Bytes.size())))
        throw EInOutError(ioText(Path).toStdString());
}

// Takes one of three ways: a file already open in this batch is written directly, the first
// capture text of a batch replaces the old capture, and anything else is opened for appending. An
// empty Job marks a capture file, which may be created.
void TPosPrinter::appendFile(const QString &Path, QByteArrayView Bytes, const QByteArray &Job)
{
    for (const auto &open : std::as_const(m_appendFiles))
        if (open.path == Path) {
            writeAll(open.fd, Path, Bytes);
            return;
        }
    if (m_batching && !m_replaceCapture.isEmpty() && Path == m_replaceCapture) {
        // Empty text must not use up the pending replacement: the old capture stays until real
        // text arrives or endAppends removes it.
        if (Bytes.isEmpty())
            return;
        // The last capture's file is reused: cut to the length of the first bytes, which then
        // overwrite it, so that it never holds more than this document.
        const int fd = OpenSharedForWrite(QFile::encodeName(Path).constData(), O_WRONLY | O_CREAT, 0666);
        if (fd < 0)
            throw EInOutError(SharedFileError(QFile::encodeName(Path).toStdString(), errno));
        m_replaceCapture.clear();
        // Listed before the truncation, so the descriptor is closed at the end of the batch even
        // if the next step throws. It has no O_APPEND: the first write starts at offset 0 and
        // later ones follow on. With 900 old bytes and a first text of 42, the file is cut to 42
        // and those are overwritten.
        m_appendFiles.append({Path, Job, fd});
        if (::ftruncate(fd, off_t(Bytes.size())) != 0) {
            const std::string why = ioText(Path).toStdString();
            ::unlink(QFile::encodeName(Path).constData());
            throw EInOutError(why);
        }
        writeAll(fd, Path, Bytes);
        return;
    }
    // A job file is the server's (made before its name came back): it is appended to, never made
    // here. Neither it nor a capture file is a link's target or a FIFO.
    const int flags = Job.isEmpty() ? O_WRONLY | O_APPEND | O_CREAT : O_WRONLY | O_APPEND;
    const QByteArray native = QFile::encodeName(Path);
    const int fd = Job.isEmpty() ? OpenSharedForWrite(native.constData(), flags, 0666)
                                 : OpenSharedInFolder(native.constData(), flags, 0666);
    if (fd < 0)
        throw EInOutError(SharedFileError(QFile::encodeName(Path).toStdString(), errno));
    // Listed before the write for the same reason: if writeAll throws, the batch still closes the
    // descriptor.
    if (m_batching) {
        m_appendFiles.append({Path, Job, fd});
        writeAll(fd, Path, Bytes);
        return;
    }
    // Outside a batch each text is opened, written and closed by itself, so the file is complete
    // after each call.
    try {
        writeAll(fd, Path, Bytes);
    } catch (...) {
        ::close(fd);
        throw;
    }
    if (::close(fd) != 0)
        throw EInOutError(ioText(Path).toStdString());
}

bool TPosPrinter::AppendJobText(const QByteArray &Name, const QByteArray &Text)
{
    return AppendJobBlock(Name, Text.constData(), Text.size());
}

// False only says that the name is no job name; a failed write throws. With an empty JobName the
// text is therefore quietly left out of the job.
bool TPosPrinter::AppendJobBlock(const QByteArray &Name, const char *Buffer, qsizetype Count)
{
    const QByteArrayView bytes(Buffer, Count);
    // A job kept open by this document is written without resolving its path again.
    if (!Name.isEmpty())
        for (const auto &open : std::as_const(m_appendFiles))
            if (open.job == Name) {
                writeAll(open.fd, open.path, bytes);
                return true;
            }
    const QString path = JobPath(Name);
    if (path.isEmpty())
        return false;
    appendFile(path, bytes, Name);
    return true;
}

void TPosPrinter::DeleteJobFile(const QByteArray &Name)
{
    try {
        endAppends();
    } catch (const EInOutError &) {
        // The job goes anyway.
    }
    const QString path = JobPath(Name);
    // A file that is already gone counts as deleted, so ENOENT is not reported.
    if (!path.isEmpty() && !FileResolver::removeInSubfolder(path) && errno != ENOENT)
        m_foundation.Ui().BugTrack(QStringLiteral("Print job %1 could not be deleted").arg(path));
}

// With no port, or when the server refuses, JobName stays empty. The document still runs and
// reaches the capture and the preview only.
void TPosPrinter::OpenReceiptJob()
{
    const QString port = receiptPort();
    JobName = port.isEmpty() ? QByteArray() : RequestJob(port);
}

void TPosPrinter::CloseReceiptJob(int Copies)
{
    const QByteArray name = JobName;
    // Cleared before submitting, so that later lines cannot reach a job already handed to the
    // spooler, even if SubmitJob throws.
    JobName.clear();
    if (name.size() > 1)
        SubmitJob(receiptPort(), name, Copies);
}

// Used after a failure, so that a half-written receipt is removed instead of printed.
void TPosPrinter::abandonReceiptJob()
{
    const QByteArray name = JobName;
    JobName.clear();
    if (!name.isEmpty())
        DeleteJobFile(name);
}

// ---- Writing ----------------------------------------------------------------------------------

void TPosPrinter::WriteCapture(const QByteArray &Text)
{
    if (Capture)
        appendFile(CaptureFile, Text);
}

// Files take a part of a line at once, but the preview takes whole lines, so the text also waits
// in PendingLine. Write("A") and then WriteLn("B") puts "AB" and CR LF in the files and "AB" in
// the preview.
void TPosPrinter::Write(const QByteArray &Text)
{
    WriteCapture(Text);
    if (Printing)
        AppendJobText(JobName, Text);
    PendingLine += Text;
}

void TPosPrinter::WriteLn(const QByteArray &Text)
{
    // The line with its CR LF is made only for a capture or an open job (without a job name there
    // is nothing to append to), in a buffer kept from line to line; a line with nothing pending goes
    // to the preview as it is.
    const bool toJob = Printing && !JobName.isEmpty();
    if (Capture || toJob) {
        m_line.assign(Text.constData(), std::size_t(Text.size()));
        m_line.append(CrLf.constData(), std::size_t(CrLf.size()));
        if (Capture)
            appendFile(CaptureFile, QByteArrayView(m_line.data(), qsizetype(m_line.size())));
        if (toJob)
            AppendJobBlock(JobName, m_line.data(), qsizetype(m_line.size()));
    }
    if (PendingLine.isEmpty()) {
        if (Preview)
            AddToMemo(Text);
        return;
    }
    PendingLine += Text;
    if (Preview)
        AddToMemo(PendingLine);
    // Cleared even with the preview off, otherwise old parts would turn up in a later previewed
    // line.
    PendingLine.clear();
}

// Writes the full lines and leaves the remainder in Rest for the caller to print. A text of
// exactly Width bytes is broken as well.
void TPosPrinter::WrapLine(QByteArray Text, int Width, QByteArray &Rest, int MaxBreak)
{
    while (Text.size() >= Width) {
        // The break is the last blank among the first MaxBreak bytes. With Width and MaxBreak 10,
        // "RED APPLE PIE" has 13 bytes and a blank at index 9: "RED APPLE" is written, the blank
        // is dropped and Rest becomes "PIE".
        const qsizetype from = std::min<qsizetype>(MaxBreak, Text.size()) - 1;
        // A start of -1 would make lastIndexOf search from the end of the text, so it is kept out.
        const qsizetype blank = from >= 0 ? Text.lastIndexOf(' ', from) : -1;
        // With no blank in reach the text goes out unsplit, longer than Width, and nothing is left
        // over.
        if (blank < 0) {
            WriteLn(Text);
            Rest.clear();
            return;
        }
        WriteLn(Text.left(blank));
        Text = Text.mid(blank + 1);
    }
    Rest = Text;
}

void TPosPrinter::ShowPreview()
{
    assigned(OnShowPreview, "OnShowPreview")();
}

void TPosPrinter::AddToMemo(const QByteArray &Line)
{
    assigned(OnAddToMemo, "OnAddToMemo")(Line);
}

void TPosPrinter::HidePreview()
{
    assigned(OnHidePreview, "OnHidePreview")();
}

// This handler is optional, whereas an unset preview handler throws.
void TPosPrinter::PrintValidation()
{
    if (OnPrintValidation)
        OnPrintValidation();
}

void TPosPrinter::StartInvoiceCapture()
{
    Capture = true;
    beginCapture();
}

void TPosPrinter::beginCapture()
{
    CaptureFile = m_foundation.Paths().GetExePath() + QStringLiteral("INVOICE.TXI");
    // In a batch the old capture is not deleted here: the first captured text overwrites it, or
    // endAppends removes it when nothing was captured.
    if (m_batching) {
        // Creating a file per receipt costs more than reusing the last one.
        m_replaceCapture = CaptureFile;
        for (const auto &open : std::as_const(m_appendFiles))
            if (open.path == CaptureFile)
                m_replaceCapture.clear();
        if (!m_replaceCapture.isEmpty())
            return;
    }
    ::unlink(QFile::encodeName(CaptureFile).constData());
}

// ---- Documents --------------------------------------------------------------------------------

void TPosPrinter::PrintMessageLine(int Set, int N)
{
    TIni &ini = m_foundation.Ini();
    QByteArray text;
    bool tall = false;
    if (Set == 0) {
        text = bytes(ini.GetInvMsg(N));
        tall = ini.GetInvEx(N);
    } else {
        text = bytes(ini.GetOptionLine(N, 12));
        tall = ini.GetOptionLineBool(N, 13);
    }
    // The T0 at the end switches tall print off again, so that the next line starts in normal
    // height.
    if (tall)
        text = "\xA6T1" + text + "\xA6T0";
    WriteLn(text);
}

void TPosPrinter::PrintHeader(bool Bill)
{
    TIni &ini = m_foundation.Ini();
    WriteLn("\xA6L");
    auto counts = [&](int n) { return !Bill || ini.GetInvBill(n); };
    int last = 0;
    for (int n = 5; n >= 1 && last == 0; --n)
        if (counts(n) && !ini.GetInvMsg(n).trimmed().isEmpty())
            last = n;
    for (int n = 1; n <= last; ++n)
        if (counts(n))
            PrintMessageLine(0, n);
    WriteLn();
}

void TPosPrinter::PrintFooter(int Set)
{
    TIni &ini = m_foundation.Ini();
    const int first = Set == 0 ? 6 : 1;
    const int lastLine = Set == 0 ? 13 : 10;
    auto text = [&](int n) { return Set == 0 ? ini.GetInvMsg(n) : ini.GetOptionLine(n, 12); };
    int last = 0;
    for (int n = lastLine; n >= first && last == 0; --n)
        if (!text(n).trimmed().isEmpty())
            last = n;
    for (int n = first; last != 0 && n <= last; ++n)
        PrintMessageLine(Set, n);
    CutPaper();
}

void TPosPrinter::CutPaper()
{
    for (int i = 0; i < 4; ++i)
        WriteLn();
    // The literal is split because C is a hex digit: written together, the escape would swallow
    // it. The D codes of the test page are split for the same reason.
    WriteLn("\xA6" "C");
}

// A line has 38 columns: 24 for the label, 4 for the blanks and the dollar sign, 10 for the
// amount. Padding never cuts, so a longer label or amount widens the line.
QByteArray TPosPrinter::MoneyLine(const QByteArray &Label, Currency Amount)
{
    const QByteArray amount = QByteArray::fromStdString(Amount.toFixed(2));
    return Label.rightJustified(24, ' ') + "   $" + amount.rightJustified(10, ' ');
}

void TPosPrinter::PrintMoneyLine(const QByteArray &Label, bool Force, Currency Amount)
{
    if (!Force && Amount.isZero())
        return;
    WriteLn(MoneyLine(Label, Amount));
}

// Zero amounts print nothing, so an unused tender leaves no line and the surcharge shows only when
// there is one.
void TPosPrinter::PrintTenderLine(const QByteArray &Tender, Currency Amount, Currency Surcharge)
{
    PrintMoneyLine(Tender + " Tendered", false, Amount);
    PrintMoneyLine("incl Surcharge", false, Surcharge);
}

void TPosPrinter::PrintList(const QList<QByteArray> &Lines)
{
    if (toScreen()) {
        ShowPreview();
        for (const QByteArray &line : Lines)
            AddToMemo(line);
        HidePreview();
    }
    OpenReceiptJob();
    Printing = true;
    try {
        PrintHeader(false);
        for (const QByteArray &line : Lines)
            WriteLn(line);
        CutPaper();
    } catch (...) {
        abandonReceiptJob();
        throw;
    }
    CloseReceiptJob(1);
}

void TPosPrinter::PrintLines(const QList<QByteArray> &Lines)
{
    // WriteLn writes to this path whenever Capture is on, so it is set before the first line.
    CaptureFile = m_foundation.Paths().GetExePath() + QStringLiteral("INVOICE.TXI");
    try {
        PrintList(Lines);
    } catch (...) {
        Printing = false;
        throw;
    }
    Printing = false;
}

void TPosPrinter::PreviewList(const QList<QByteArray> &Lines)
{
    ShowPreview();
    for (const QByteArray &line : Lines)
        AddToMemo(line);
    HidePreview();
}

SaleView TPosPrinter::Printed() const
{
    return m_printed ? *m_printed : m_sale.View();
}

void TPosPrinter::PrintInvoiceOf(const SaleView &Sale, const QString &tr_no, bool DocketOnly, bool ForcePrint,
                                 int Copies, bool Reprint)
{
    const PrintingSale printing(*this, Sale);
    PrintInvoice(tr_no, DocketOnly, ForcePrint, Copies, Reprint);
}

void TPosPrinter::PrintInvoice(const QString &tr_no, bool DocketOnly, bool ForcePrint, int Copies,
                               bool Reprint)
{
    ShowPreview();
    const QString output = output1();
    // ForcePrint opens a job even when the output setting leaves the printer out.
    if (ForcePrint || outputIs(output, true))
        OpenReceiptJob();
    AppendBatch batch(*this);
    try {
        beginCapture();
        Preview = true;
        Capture = true;
        // With Printing off, an opened job keeps only the server's head, and SubmitJob later
        // deletes it as empty.
        Printing = Copies > 0 && !m_foundation.LIni().ReadBool(Setting::DontPrintReceipt);
        PendingLine.clear();
        // The builder's answer decides about the preview: 1 hides it, 0 hides it only if the
        // output includes the screen, and 2, which also stands for no builder, leaves it open.
        const int answer = InvoiceBuilder ? InvoiceBuilder(*this, tr_no, DocketOnly, Reprint, Copies) : 2;
        if ((answer == 0 && outputIs(output, false)) || answer == 1)
            HidePreview();
        // Inside the try, so that a failed close abandons the job instead of printing an
        // incomplete receipt.
        batch.finish();
    } catch (...) {
        abandonReceiptJob();
        throw;
    }
    CloseReceiptJob(Copies);
}

void TPosPrinter::PrintDebtorReceipt(int Copies, bool Bill, Currency Amount, bool Reprint, bool ForcePrint)
{
    TStore &store = m_foundation.Store();
    TIni &ini = m_foundation.Ini();
    TPosMoney &money = m_sale.Money();
    TPosClerk &clerk = m_sale.Clerk();
    // Without a source the record is empty, and the customer lines print with their labels only.
    const TDebtorReceiptData debtor = DebtorSource ? DebtorSource() : TDebtorReceiptData();
    const QString stamp = QStringLiteral("dd/MM/yyyy hh:mm");

    if (toScreen())
        ShowPreview();
    if (ForcePrint || toPrinter())
        OpenReceiptJob();
    try {
        Preview = true;
        Capture = true;
        Printing = Copies > 0;
        PendingLine.clear();
        StartInvoiceCapture();
        PrintHeader(Bill);
        const QByteArray till = PrintMarkup::plain(m_foundation.Paths().TermID);
        if (ini.PrintStoreNumber.GetValue())
            WriteLn("Store : " + PrintMarkup::plain(store.GetStoreNumber()) + " - " + " Till " + till);
        else
            WriteLn("Till  : " + till);
        WriteLn("Clerk : " + PrintMarkup::plain(clerk.Name).leftJustified(16, ' ')
                + bytes(m_sale.State().GetSaleDateTime().toString(stamp)));
        if (Reprint)
            WriteLn("- - - REPRINT on " + bytes(Now().toString(stamp)) + " - - -");
        WriteLn();
        WriteLn(field("Customer: ", debtor.CNAME, 35));
        WriteLn(field(QByteArray(10, ' '), debtor.TNAME, 35));
        WriteLn(field("Acc Code: ", debtor.SHRTNAME, 26));
        WriteLn(field("Address : ", debtor.ADDR1, 35));
        WriteLn(field(QByteArray(10, ' '), debtor.ADDR2, 35));
        WriteLn();
        PrintMoneyLine("Payment Received", true, money.GetAmountDue());
        WriteLn();
        WriteLn(Rule);
        for (const TenderEntry &t : TenderCatalogue::All())
            if (t.OnReceipt())
                PrintTenderLine(PrintMarkup::plain(t.ReceiptName(ini)), money.Total(t), money.Surcharge(t));
        const Currency change = money.GetChange();
        if (change > Currency())
            PrintMoneyLine(money.CashOutAmount().isZero() ? "C H A N G E" : "T O T A L   C H A N G E", true,
                           change);
        WriteLn();
        WriteLn(Rule);
        if (store.GetPrtBal() && ini.ReceiptDebtorType.GetValue() == 0) {
            // Amount is taken off the balance the source gave: 100.00 less a payment of 30.00
            // prints 70.00.
            PrintMoneyLine("TOTAL OUTSTANDING", true, debtor.CURRENTBAL - Amount);
            WriteLn();
        }
        if (clerk.Has(TClerkRight::Training)) {
            WriteLn("          ** TRAINING MODE **");
            WriteLn("          NOT A VALID RECEIPT");
        }
        PrintFooter(Bill ? 1 : 0);
        if (toScreen())
            HidePreview();
    } catch (...) {
        abandonReceiptJob();
        throw;
    }
    CloseReceiptJob(Copies);
}

// Sends the bytes of the last capture unchanged to a new job and to the preview. True only when
// the capture file existed; the way through CrystalInvoice answers false whatever its outcome.
bool TPosPrinter::ReprintLastReceipt()
{
    ShowPreview();
    CaptureFile = m_foundation.Paths().GetExePath() + QStringLiteral("INVOICE.TXI");
    const bool existed = QFile::exists(CaptureFile);
    if (existed) {
        OpenReceiptJob();
        try {
            const QByteArray data = readWhole(CaptureFile);
            AppendJobBlock(JobName, data.constData(), data.size());
            AddToMemo(data);
        } catch (...) {
            abandonReceiptJob();
            throw;
        }
        CloseReceiptJob(1);
    } else {
        // The report invoice of the last sale, on the data files it left, one copy; a printed one
        // (or none) ends the reprint here.
        if (!CrystalInvoice || !CrystalInvoice->Run(m_sale.State().GetOrderRef(), 1, false))
            return false;
    }
    if (toScreen())
        HidePreview();
    return existed;
}

void TPosPrinter::OpenDrawer()
{
    const QString drawer = ClerkDrawer ? ClerkDrawer().trimmed() : QString();
    // If the drawer hangs on the receipt printer and a receipt is open, the open command travels
    // inside that receipt. Otherwise it needs a job of its own.
    if (JobName.size() > 1 && drawer == receiptPort()) {
        Write("\xA6O");
        return;
    }
    // A drawer name of one character or none means that there is no drawer to open.
    if (drawer.size() <= 1)
        return;
    const QByteArray job = RequestJob(drawer);
    if (job.isEmpty())
        return;
    AppendJobText(job, "\xA6O");
    SubmitJob(drawer, job, 1);
}

bool TPosPrinter::PrintKitchenDockets(TSell &Sale, int Mode)
{
    return DocketBuilder ? DocketBuilder(*this, Sale, Mode) : false;
}

void TPosPrinter::PrintTableMoved(const QString &FromTable, const QString &ToTable)
{
    if (TableMovedBuilder)
        TableMovedBuilder(*this, FromTable, ToTable);
}

// Unlike the other documents here, a page that fails midway is still submitted with what it holds
// before the exception goes on.
void TPosPrinter::PrintTestPage()
{
    OpenReceiptJob();
    try {
        Printing = true;
        PrintHeader(false);
        WriteLn("Normal Print");
        WriteLn("\xA6T1Tall Print\xA6T0");
        WriteLn("\xA6" "D1Wide Print\xA6" "D0");
        PrintFooter(0);
    } catch (...) {
        CloseReceiptJob(1);
        throw;
    }
    CloseReceiptJob(1);
}

// ---- Printer status ---------------------------------------------------------------------------

void TPosPrinter::GetPrinterStatus(QList<QByteArray> &List, const TSendQueryEvent &RequestPath)
{
    // Cleared first, so an unset or failed request leaves an empty list, not the old one.
    List.clear();
    TRxTx rx;
    rx.AddLine(commandBytes({QStringLiteral("PRINT"), QStringLiteral("STATUS"), QStringLiteral("GET")}));
    if (!RequestPath || !RequestPath(rx, 3))
        return;
    const QByteArrayList &lines = rx.ReplyLines;
    qsizetype i = 0;
    while (i < lines.size() && !lines[i].startsWith("DATA"))
        ++i;
    // Steps over the DATA line and collects up to the closing mark, a blank line or a status line.
    // If no DATA line was found, i is already past the end and nothing is added.
    for (++i; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        if (line.startsWith("\xA6" "DATA") || line.trimmed().isEmpty() || ChatWire::isStatusLine(line))
            break;
        List.append(line);
    }
}

void TPosPrinter::GetPrinterStatus(QList<QByteArray> &List)
{
    TillServer &server = m_foundation.Server();
    GetPrinterStatus(List, [&server](TRxTx &rx, int timeOut) { return server.SendQuery(rx, timeOut); });
}

} // namespace norvik
