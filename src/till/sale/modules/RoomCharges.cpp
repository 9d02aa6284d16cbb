/*
 * Charges a sale to a hotel guest's room by reading the hotel system's guest file and writing the
 * charge in the form that system expects. PostRoomCharge drives it: Guests calls readSetup, which
 * sets m_system and m_folder, and returns the sorted entries, then the picked entry goes to the
 * post method of that system. The post methods rely on m_folder and m_now, so they work only after
 * those steps. A refusal already shown travels as RoomRefused and ends in Guests, while other
 * standard exceptions end in PostRoomCharge, which shows them and clears the room tender.
 */
#include "RoomCharges.h"

#include "till/sale/values/KavClerk.h"
#include "till/sale/values/KavSellItem.h"
#include "till/sale/values/PosMoney.h"
#include "SaleModules.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/base/TillPaths.h"
#include "core/base/Cp1252.h"
#include "core/FileResolver.h"
#include "core/UnixFile.h"
#include "dbf/DbfTable.h"
#include "till/foundation/base/DbfDataSet.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/base/SaleState.h"
#include "till/foundation/base/TillClock.h"
#include "till/foundation/base/TillLog.h"
#include "till/foundation/base/TillUi.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace norvik {

namespace {

// A refusal already shown to the clerk.
struct RoomRefused {};

const QString RoomAbort = QStringLiteral("Abort");

// Reads errno, so it must be called straight after the failing call. The two-argument arg() fills
// both places in one pass, so a "%2" inside the path is not replaced.
QString roomErrnoText(const QString &Path)
{
    return QStringLiteral("%1: %2").arg(Path, QString::fromLocal8Bit(std::strerror(errno)));
}

QString roomMoney(Currency Value) { return QString::fromStdString(Value.toFixed(2)); }

// Works on its own copy. Everything below 0x20 becomes a blank, CR, LF and TAB included, so a
// field can never break a charge line in two. Comma is set for the format that has no quoting.
QString roomBlanked(QString Text, bool Comma)
{
    for (QChar &c : Text)
        if (c.unicode() < 0x20 || (Comma && c == u','))
            c = u' ';
    return Text;
}

} // namespace

// The order is part of the output: postOzwiz writes the index plus one as DEPTNO, so moving an
// entry changes the number written for it.
const QStringList TRoomCharges::Categories = {QStringLiteral("Breakfast"), QStringLiteral("Lunch"),
                                              QStringLiteral("Dinner"), QStringLiteral("Room Service"),
                                              QStringLiteral("Drinks")};

TRoomCharges::TRoomCharges(SaleDataSource Data, TIni &Ini, TPosMoney &Money, TSell &Sale, TPosClerk &Clerk,
                           SaleState &State, TillUi &Ui, TillClock &Clock, std::function<QString()> TermId)
    : m_data(Data), m_ini(Ini), m_money(Money), m_sale(Sale), m_clerk(Clerk), m_state(State), m_ui(Ui),
      m_clock(Clock), m_termId(std::move(TermId))
{
}

// The lambda holds a pointer to the paths and reads TermID at each posting, so a terminal id
// changed later is picked up. The engine must outlive the returned object.
TRoomCharges TRoomCharges::Of(SaleModules &Sale)
{
    FoundationModules &f = Sale.Foundation();
    TillPaths *paths = &f.Paths();
    return TRoomCharges(f.Data(), f.Ini(), Sale.Money(), Sale.Sale(), Sale.Clerk(), Sale.State(), f.Ui(), f.Clock(),
                        [paths] { return paths->TermID; });
}

// Missing fields come out empty and a key that is no number becomes 0, since value() and toInt()
// do not fail. "Smith TAB 12 TAB 7" gives Name "Smith", Room "12" and Key 7.
TRoomCharges::TGuest TRoomCharges::ParseEntry(const QString &Entry)
{
    const QStringList f = Entry.split(u'\t');
    TGuest g;
    g.Name = f.value(0);
    g.Room = f.value(1);
    g.Key = f.value(2).toInt();
    return g;
}

QString TRoomCharges::HirumField(const QString &Text) { return roomBlanked(Text, true); }

// Commas may stay because the field is quoted, and inner quotes are doubled: Bar "A" becomes "Bar
// ""A""" with the outer quotes.
QString TRoomCharges::MilleniumField(const QString &Text)
{
    QString t = roomBlanked(Text, false);
    t.replace(u'"', QStringLiteral("\"\""));
    return u'"' + t + u'"';
}

QString TRoomCharges::path(const QString &Name) const { return FileResolver::resolve(m_folder, Name); }

bool TRoomCharges::readSetup()
{
    TDM *dm = m_data.DataModule();
    if (!dm)
        throw std::logic_error("room charges without a data module");
    TDbfDataSet &setup = dm->tPosSetup;
    // Remembers whether this call opened the setup table, so that a table already in use elsewhere
    // stays open on the normal and the failing way out.
    const bool opened = !setup.Active();
    if (opened)
        setup.Open();
    QString type, folder;
    try {
        setup.First();
        if (!setup.Eof()) {
            type = setup.AsString(QStringLiteral("ROOMCHTYPE")).trimmed();
            folder = setup.AsString(QStringLiteral("ROOMCHGPTH")).trimmed();
        }
    } catch (...) {
        if (opened)
            setup.Close();
        throw;
    }
    if (opened)
        setup.Close();
    // Case is ignored. A blank type, which is also what an empty setup table gives, ends as
    // Unknown and is refused below.
    const QString upper = type.toUpper();
    m_system = upper == u"OZWIZ"       ? TSystem::Ozwiz
               : upper == u"MILLENIUM" ? TSystem::Millenium
               : upper == u"HIRUM"     ? TSystem::Hirum
                                       : TSystem::Unknown;
    if (m_system == TSystem::Unknown) {
        TillLog(QStringLiteral("Unknown RoomCharge Type : ") + type);
        m_ui.MessageOk(QStringLiteral("An unknown RoomCharge system is in use!"), QStringLiteral("Sorry"));
        return false;
    }
    if (folder.isEmpty()) {
        TillLog(QStringLiteral("Room charge refused: ROOMCHGPTH is blank"));
        m_ui.MessageOk(QStringLiteral("The room charge folder is not set up."), QStringLiteral("Sorry"));
        return false;
    }
    // path() needs one separator style and a closing slash: "C:\HOTEL" becomes "C:/HOTEL/".
    // m_folder changes only when all checks have passed.
    folder.replace(u'\\', u'/');
    if (!folder.endsWith(u'/'))
        folder += u'/';
    m_folder = folder;
    return true;
}

QStringList TRoomCharges::dbfGuests(const QString &File)
{
    if (!FileResolver::exists(m_folder, File)) {
        m_ui.MessageOk(QStringLiteral("Sorry, can't find the guest file!"), RoomAbort);
        throw RoomRefused{};
    }
    QStringList entries;
    dbf::DbfTable t;
    try {
        t.open(FileResolver::nativePath(path(File)), dbf::DbfTable::OpenMode::ReadOnly);
        // The record number goes into the entry as its key, because sorting loses the file order
        // and posting must find this same record again with goTo.
        for (t.goTop(); !t.eof(); t.skip())
            entries << Cp1252::toUnicode(t.text("NAME")).trimmed() + u'\t' +
                           Cp1252::toUnicode(t.text("ROOM")).trimmed() + u'\t' + QString::number(t.recNo());
    } catch (const dbf::DbfError &e) {
        TillLog(QStringLiteral("Room charge guest file: ") + QString::fromStdString(e.what()));
        m_ui.MessageOk(QStringLiteral("Sorry, the guest file can't be read!"), RoomAbort);
        throw RoomRefused{};
    }
    return entries;
}

QStringList TRoomCharges::hirumGuests()
{
    if (!FileResolver::exists(m_folder, QStringLiteral("Guest.dat"))) {
        m_ui.MessageOk(QStringLiteral("Sorry, there is no guest file available!"), RoomAbort);
        throw RoomRefused{};
    }
    QFile f(path(QStringLiteral("Guest.dat")));
    // Read as a regular file only: a FIFO there is never waited on.
    const QByteArray native = QFile::encodeName(f.fileName());
    const int guests = OpenRegularFile(native.constData(), O_RDONLY);
    // On success the QFile owns the descriptor and closes it. When the open fails after a valid
    // descriptor was obtained, it is closed by hand below.
    if (guests < 0 || !f.open(guests, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        const QString why = guests < 0 ? QString::fromStdString(SharedFileError(native.toStdString(), errno))
                                       : f.fileName() + QStringLiteral(": ") + f.errorString();
        if (guests >= 0)
            ::close(guests);
        TillLog(QStringLiteral("Room charge guest file: ") + why);
        m_ui.MessageOk(QStringLiteral("Sorry, the guest file can't be read!"), RoomAbort);
        throw RoomRefused{};
    }
    QStringList entries;
    int n = 0;
    // Splitting at LF and dropping one CR accepts both line ends. The empty piece after a final LF
    // has no comma and is skipped.
    for (QByteArray line : f.readAll().split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        const QString text = Cp1252::toUnicode(line);
        const qsizetype first = text.indexOf(u',');
        if (first < 0)
            continue;
        const qsizetype second = text.indexOf(u',', first + 1);
        // The name needs a second comma to end it. "12,Smith,x" gives name "Smith" and room "12",
        // while "12,Smith" keeps the room with an empty name.
        const QString name = second < 0 ? QString() : text.mid(first + 1, second - first - 1).trimmed();
        // Only accepted lines are counted, so the key is not the line number in the file once a
        // line has been skipped.
        entries << name + u'\t' + text.left(first).trimmed() + u'\t' + QString::number(++n);
    }
    return entries;
}

std::optional<QStringList> TRoomCharges::Guests()
{
    try {
        if (!readSetup())
            return std::nullopt;
        QStringList entries;
        switch (m_system) {
        case TSystem::Ozwiz:
            entries = dbfGuests(QStringLiteral("Guest.DBF"));
            break;
        case TSystem::Millenium:
            // Checked before the clerk picks a guest, because postMillenium appends without
            // creating the file and would fail only at the end.
            if (!FileResolver::exists(m_folder, QStringLiteral("Charges.dat"))) {
                m_ui.MessageOk(QStringLiteral("Sorry, can't find the charge file!"), RoomAbort);
                return std::nullopt;
            }
            entries = dbfGuests(QStringLiteral("MILLGUES.DBF"));
            break;
        case TSystem::Hirum:
            entries = hirumGuests();
            break;
        case TSystem::Unknown:
            return std::nullopt;
        }
        if (entries.isEmpty()) {
            m_ui.MessageOk(QStringLiteral("Sorry, there are no guests on file!"), RoomAbort);
            return std::nullopt;
        }
        // Compares whole entries, so equal names are ordered by room as text, "10" before "9". The
        // TAB sorts below letters, which puts "Lee" before "Leeson".
        std::stable_sort(entries.begin(), entries.end(), [](const QString &a, const QString &b) {
            return QString::compare(a, b, Qt::CaseInsensitive) < 0;
        });
        return entries;
    } catch (const RoomRefused &) {
        // The clerk has seen the message, so only the empty result goes back.
        return std::nullopt;
    }
}

void TRoomCharges::AppendLines(const QString &Path, const QByteArray &Bytes, bool Create)
{
    const std::string native = FileResolver::nativePath(Path);
    // Read access is needed as well as write, since the last byte is read back below. O_APPEND
    // puts the write at the end of the file as it is at that moment.
    UniqueFd fd(OpenSharedForWrite(native.c_str(), O_RDWR | O_APPEND | (Create ? O_CREAT : 0), 0666));
    if (!fd.valid())
        throw std::runtime_error(SharedFileError(native, errno));
    // The whole file, for tills appending at once; the hotel system itself does not take it.
    struct flock lock {};
    // The zeroed l_start and l_len cover the file from its start to its end, however far it grows.
    // OFD locks also require the zeroed l_pid.
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // Waits for another holder of the lock; a signal interrupting the wait only starts it again.
    while (fcntl(fd.get(), F_OFD_SETLKW, &lock) != 0)
        if (errno != EINTR)
            throw std::runtime_error(roomErrnoText(Path).toStdString());
    // The size is taken after the lock is held, otherwise another till could append between this
    // look and the write.
    struct stat st {};
    if (fstat(fd.get(), &st) != 0)
        throw std::runtime_error(roomErrnoText(Path).toStdString());
    QByteArray out;
    if (st.st_size > 0) {
        char last = 0;
        if (pread(fd.get(), &last, 1, st.st_size - 1) != 1)
            throw std::runtime_error(roomErrnoText(Path).toStdString());
        // The missing line end goes into the same buffer as the new lines, so it is written
        // together with them and not as a step of its own.
        if (last != '\n')
            out = "\r\n";
    }
    out += Bytes;
    if (!WriteAll(fd.get(), out.constData(), size_t(out.size())))
        throw std::runtime_error(roomErrnoText(Path).toStdString());
    // Closing releases the lock. Its result counts because some file systems report a failed write
    // only here.
    if (fd.close() != 0)
        throw std::runtime_error(roomErrnoText(Path).toStdString());
}

bool TRoomCharges::postOzwiz(const TGuest &Guest, int Category)
{
    // Yes returns true with no charge recorded, and the sale still becomes a room charge. No ends
    // the posting.
    if (!FileResolver::exists(m_folder, QStringLiteral("GuestChg.DBF")))
        return m_ui.MessageYesNo(QStringLiteral("The data table for recording charge details does not exist. "
                                                "Continue Room Charge in any case?"),
                                 QStringLiteral("Warning"));
    dbf::DbfTable guests;
    guests.open(FileResolver::nativePath(path(QStringLiteral("Guest.DBF"))), dbf::DbfTable::OpenMode::ReadOnly);
    guests.goTo(std::uint32_t(Guest.Key));
    // Kept as the raw bytes of the guest file and written back unchanged, with no code page
    // conversion between the two tables.
    const std::string account = guests.text("ACCOUNTNO");
    guests.close();

    dbf::DbfTable charges;
    // Only a lock error leads to another try, for as long as the clerk agrees. Declining throws,
    // so PostRoomCharge clears the tender; other errors leave the loop at once.
    for (;;) {
        try {
            charges.open(FileResolver::nativePath(path(QStringLiteral("GuestChg.DBF"))));
            break;
        } catch (const dbf::DbfLockError &) {
            if (!m_ui.MessageYesNo(QStringLiteral("Waiting for charge file!\r\nTry again?"),
                                   QStringLiteral("Waiting")))
                throw std::runtime_error("GuestChg.DBF: the charge file is in use");
        }
    }
    // Index 0 gives DEPTNO "1" and DEPTNAME "1 - Breakfast".
    const QString dept = QString::number(Category + 1);
    charges.append();
    charges.setText("ACCOUNTNO", account);
    charges.setText("DEPTNO", dept.toStdString());
    charges.setText("DEPTNAME", Cp1252::fromUnicode(dept + QStringLiteral(" - ") + Categories.value(Category))
                                    .toStdString());
    charges.setText("TERMINALNO", Cp1252::fromUnicode(m_termId()).toStdString());
    charges.setText("AMOUNT", m_money.Total(TenderCatalogue::Get("ROOM")).toFixed(2));
    charges.setText("TRANSTIME", m_now.toString(QStringLiteral("hh:mm")).toStdString());
    charges.post();
    charges.close();
    return true;
}

void TRoomCharges::postMillenium(const TGuest &Guest, int Category)
{
    dbf::DbfTable guests;
    guests.open(FileResolver::nativePath(path(QStringLiteral("MILLGUES.DBF"))), dbf::DbfTable::OpenMode::ReadOnly);
    guests.goTo(std::uint32_t(Guest.Key));
    const QString folio = Cp1252::toUnicode(guests.text("FOLIO")).trimmed();
    guests.close();
    // Each field is quoted, the amount too. Folio F7, lunch, 25.00 and terminal T1 give
    // "F7","Lunch","1","25.00","T1" and CR LF.
    const QString line = QStringList{MilleniumField(folio), MilleniumField(Categories.value(Category)),
                                     MilleniumField(QStringLiteral("1")),
                                     MilleniumField(roomMoney(m_money.Total(TenderCatalogue::Get("ROOM")))),
                                     MilleniumField(m_termId())}
                             .join(u',') +
                         QStringLiteral("\r\n");
    AppendLines(path(QStringLiteral("Charges.dat")), Cp1252::fromUnicode(line), false);
}

void TRoomCharges::postHirum()
{
    TDM *dm = m_data.DataModule();
    const bool byDept = m_ini.HirumSort.GetValue() == 1;
    // Without a data module the list stays empty and the sums are still posted, with blank names.
    QStringList pairs;
    if (dm) {
        if (byDept)
            dm->AddDepartmentPairs(pairs);
        else
            dm->AddGroupPairs(pairs);
    }
    std::vector<std::pair<int, Currency>> sums;
    // Adds to an existing key or appends a new one, so the charge lines keep the order in which
    // departments or groups first appear in the sale.
    auto add = [&sums](int Key, Currency Amount) {
        for (auto &s : sums)
            if (s.first == Key) {
                s.second += Amount;
                return;
            }
        sums.emplace_back(Key, Amount);
    };
    for (int i = 1; i <= m_sale.LineCount(); ++i) {
        const TISell &line = m_sale.GetItem(i);
        add(byDept ? line.DEPT : line.GROUP, line.LINETOT);
    }
    // The surcharge belongs to no sale line, so it joins the amounts under key 0, as do lines
    // whose own department or group is 0.
    const Currency surcharge = m_money.Surcharge(TenderCatalogue::Get("ROOM"));
    if (!surcharge.isZero())
        add(0, surcharge);
    const int fallback = m_ini.HirumDefault.GetValue();
    // Moves the key 0 sum to the configured number. With 3: 10.00 and 0: 2.00 and a default of 3,
    // one sum of 12.00 under 3 remains. A default of 0 leaves the sum under 0 with a blank name.
    if (fallback != 0) {
        auto zero = std::find_if(sums.begin(), sums.end(), [](const auto &s) { return s.first == 0; });
        if (zero != sums.end()) {
            // Copied first, because erase invalidates the iterator and add may grow the vector.
            const Currency amount = zero->second;
            sums.erase(zero);
            add(fallback, amount);
        }
    }
    auto nameOf = [&pairs](int Key) {
        // The "=" belongs to the prefix, so key 1 does not match "12=Bar".
        const QString prefix = QString::number(Key) + u'=';
        for (const QString &p : pairs)
            if (p.startsWith(prefix))
                return p.mid(prefix.size());
        return QString();
    };
    const QString when = m_now.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
    QString text;
    for (const auto &[key, amount] : sums)
        text += QStringList{HirumField(m_state.GetRoomNo()), HirumField(key == 0 ? QString() : nameOf(key)),
                            QStringLiteral("1"), roomMoney(amount), HirumField(m_termId()), when}
                    .join(QStringLiteral(", ")) +
                QStringLiteral("\r\n");
    AppendLines(path(QStringLiteral("Charges.dat")), Cp1252::fromUnicode(text), true);
}

bool TRoomCharges::PostRoomCharge(const TSelect &Select)
{
    // The whole tendered total must lie on the room tender: 50.00 on ROOM beside 10.00 in cash is
    // refused before any file is read.
    if (m_money.GetTotalTendered() != m_money.Amount(TenderCatalogue::Get("ROOM"))) {
        m_ui.MessageOk(QStringLiteral("You cannot mix Room Charge with other payments !"),
                       QStringLiteral("Invalid method of payment"));
        return false;
    }
    try {
        const std::optional<QStringList> entries = Guests();
        if (!entries)
            return false;
        QString entry;
        int category = -1;
        // A missing Select counts as a cancel. Nothing has been recorded or posted at this point.
        if (!Select || !Select(m_system, *entries, entry, category))
            return false;
        const TGuest guest = ParseEntry(entry);
        // Must come before the posting, as postHirum takes the room number from the sale state.
        // The room is cut to 6 characters and the name to 30.
        m_state.RecordRoomGuest(guest.Room.left(6), guest.Name.left(30));
        // One reading of the clock serves both the sale's stamp and the charge record, so the two
        // cannot differ.
        m_now = m_clock.Now();
        m_state.StampTime(m_now);
        // Training skips only the writing to the hotel's files; the sale is still completed as a
        // room charge below.
        if (!m_clerk.Has(TClerkRight::Training)) {
            if (m_system == TSystem::Ozwiz) {
                if (!postOzwiz(guest, category))
                    return false;
            } else if (m_system == TSystem::Millenium) {
                postMillenium(guest, category);
            } else {
                postHirum();
            }
        }
        // Reached only after the posting succeeded, so a failed one never gets the "RCH" type.
        m_money.SetAmount(TenderCatalogue::Get("ROOM"), m_money.GetAmountDue());
        m_state.SetSaleType(QStringLiteral("RCH"));
        return true;
    } catch (const std::exception &e) {
        m_money.SetAmount(TenderCatalogue::Get("ROOM"), Currency());
        const QString text = QString::fromStdString(e.what());
        TillLog(QStringLiteral("Room charge failed: ") + text);
        m_ui.MessageOk(text, QStringLiteral("Error"));
        return false;
    }
}

} // namespace norvik
