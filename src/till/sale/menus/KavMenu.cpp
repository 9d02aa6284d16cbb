/*
 * Loads, edits and lists the till's menus and keeps the button font, the button geometry and the
 * countdown quantities. Menus are read from a local copy of the table, while changes go to the
 * shared table in the data folder, after which the local pair of table and index is copied anew.
 * Menu items are borrowed from a common cache and have to be given back to it. The countdown rows
 * mirror the server's last answer: RefreshCountDown fills them, and the lookups read them without
 * asking again.
 */
#include "KavMenu.h"

#include "core/base/Cp1252.h"
#include "core/base/Exceptions.h"
#include "core/FileResolver.h"
#include "core/LockRetry.h"
#include "core/UnixFile.h"
#include "dbf/DbfTable.h"
#include "till/foundation/base/ChatWire.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/SaleServices.h"
#include "till/foundation/base/TillLog.h"
#include "till/foundation/base/TillPaths.h"
#include "till/foundation/TillServer.h"
#include "till/foundation/base/TillUi.h"

#include <QFile>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace norvik {


namespace {

const QString menuSection = QStringLiteral("Menu");
// Three groups of width, height and gap, in the same order as m_geometry. Entry i therefore
// corresponds to entry i % 3 of the first group.
const char *const geometryKeys[9] = {"ButWid",    "ButHgt",    "ButGap",    "SecButWid", "SecButHgt",
                                     "SecButGap", "PopButWid", "PopButHgt", "PopButGap"};
const QString tableFile = QStringLiteral("TLEXMENU.DBF");
const QString indexFile = QStringLiteral("TLEXMENU.NTX");

QString menuKey(const QString &menuNo, const QString &itemNo)
{
    // Both parts are padded with spaces, or cut, to fixed widths of 5 and 3: menu "12" with item
    // "000" gives "12   000". Without the padding the search would not match the index key.
    return menuNo.leftJustified(5, u' ', true) + itemNo.leftJustified(3, u' ', true);
}

// Closes a table on leaving a scope unless it was open before.
struct CloseGuard {
    TDbfDataSet &table;
    bool wasOpen;
    ~CloseGuard()
    {
        // With wasOpen set the table stays open, so a caller that was already working with it is
        // not cut off.
        if (!wasOpen)
            table.Close();
    }
};

QString menuErrnoText()
{
    // Must be called directly after the failed call, before another one overwrites errno.
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

TPosMenu::TPosMenu(bool paintPictures, const SaleServices &Services, TIni &Ini, TStore &Store, SaleDataSource Data)
    : PaintPictures(paintPictures), m_services(Services), m_ini(Ini), m_store(Store), m_data(Data),
      m_local(QStringLiteral("tLocalMenu"), tableFile, {indexFile}, QStringLiteral("TLEXMENU"))
{
    // Row 0 holds the headings and is always present. RefreshCountDown assigns to it without a
    // check, and the searches start at row 1.
    m_countDown.push_back({QString(), QStringLiteral("PLU #"), QStringLiteral("Caption"),
                           QStringLiteral("Quantity")});
    m_local.DatabaseName = LocalFolder();
    UpdateLocalMenuTable();
    // A missing shared table does not stop the till; the message depends on whether an earlier
    // local copy is there to work with.
    if (!FileResolver::exists(services().Paths.DataPath, tableFile)) {
        log(m_local.TableExists() ? QStringLiteral("Menu table: the till uses its local copy of TLEXMENU.DBF")
                                  : QStringLiteral("Menu table: no TLEXMENU.DBF; the till starts without menus"));
    }
    readFont();
    TIni &settings = ini();
    // The first group has fixed defaults: width 80, height 50, gap 5.
    for (int i = 0; i < 3; ++i)
        m_geometry[i] = settings.ReadInteger(menuSection, QString::fromLatin1(geometryKeys[i]),
                                             i == 0 ? 80 : i == 1 ? 50 : 5);
    // A missing key takes over the value of the first group, so that group must be read before.
    // PopButHgt, entry 7, falls back to entry 1, the main height.
    for (int i = 3; i < 9; ++i)
        m_geometry[i] =
            settings.ReadInteger(menuSection, QString::fromLatin1(geometryKeys[i]), m_geometry[i % 3]);
    m_allSame = settings.ReadBool(menuSection, QStringLiteral("AllSame"), true);
}

TPosMenu::~TPosMenu()
{
    m_local.Close();
}

const SaleServices &TPosMenu::services() const { return m_services; }

TIni &TPosMenu::ini() const { return m_ini; }

TStore &TPosMenu::store() const { return m_store; }

void TPosMenu::log(const QString &text)
{
    // A Log hook, when set, receives these texts as well as those of bugTrack, and nothing goes to
    // the usual targets.
    if (Log)
        Log(text);
    else
        TillLog(text);
}

void TPosMenu::bugTrack(const QString &text)
{
    if (Log)
        Log(text);
    else
        m_services.Ui.BugTrack(text);
}

QString TPosMenu::LocalFolder() const { return services().Paths.GetExePath(); }

void TPosMenu::readFont()
{
    // Resetting first means that each failure below leaves the default font with Loaded false.
    ButtonFont = TButtonFont();
    // A font stream is a few hundred bytes; anything far larger is no font.
    constexpr std::size_t fontLimit = 64 * 1024;
    const std::string path =
        FileResolver::nativePath(FileResolver::resolve(services().Paths.DataPath, QStringLiteral("Font1.bin")));
    std::string bytes;
    if (!ReadRegularFile(path.c_str(), bytes, fontLimit)) {
        // An absent file gets a plain message of its own; other errors are reported with their
        // cause. errno still belongs to the failed read here.
        if (errno == ENOENT) {
            log(QStringLiteral("Menu font: no Font1.bin; buttons use the default font"));
            return;
        }
        log(QStringLiteral("Menu font: %1; buttons use the default font")
                .arg(QString::fromLocal8Bit(SharedFileError(path, errno).c_str())));
        return;
    }
    try {
        // The member is assigned only after the whole stream was read, so an exception leaves no
        // half-filled font behind.
        ButtonFont = ReadButtonFont(QByteArray::fromStdString(bytes));
    } catch (const std::exception &e) {
        log(QStringLiteral("Menu font: Font1.bin is damaged (%1); buttons use the default font")
                .arg(QString::fromLocal8Bit(e.what())));
    }
}

// ---- the local copy ----

namespace {

// Copies from into a new file at to, flushed; Fails is asked after each block.
bool copyMenuFile(const QString &from, const QString &to, const std::function<bool(const QString &, qint64)> &fails,
              QString &reason)
{
    // A link, FIFO or folder at either name is told as "<file> is not a regular file".
    const int in = OpenRegularFile(LocalPath(from).c_str(), O_RDONLY);
    if (in < 0) {
        reason = QFile::decodeName(SharedFileError(LocalPath(from), errno).c_str());
        return false;
    }
    // O_TRUNC empties a file left under this name by an interrupted copy.
    const int out = OpenSharedForWrite(LocalPath(to).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) {
        reason = QFile::decodeName(SharedFileError(LocalPath(to), errno).c_str());
        ::close(in);
        return false;
    }
    bool ok = true;
    qint64 done = 0;
    char block[4096];
    for (;;) {
        const ssize_t n = ::read(in, block, sizeof block);
        if (n < 0) {
            reason = from + QStringLiteral(": ") + menuErrnoText();
            ok = false;
            break;
        }
        if (n == 0)
            break;
        // Fewer bytes written than asked for is treated like an error, with no attempt to write
        // the rest.
        if (::write(out, block, static_cast<size_t>(n)) != n) {
            reason = to + QStringLiteral(": short write");
            ok = false;
            break;
        }
        done += n;
        // The hook is optional and gets the running total, so after two full blocks it sees 8192.
        if (fails && fails(to, done)) {
            reason = to + QStringLiteral(": write failed");
            ok = false;
            break;
        }
    }
    // The data has to be on disk before the caller renames the file into place; otherwise a power
    // cut could leave a finished name on unfinished contents.
    if (ok && ::fsync(out) != 0) {
        reason = to + QStringLiteral(": ") + menuErrnoText();
        ok = false;
    }
    ::close(out);
    ::close(in);
    // A failed copy removes its own target, so no partial file stays under the new name.
    if (!ok)
        ::unlink(LocalPath(to).c_str());
    return ok;
}

// The table's header agrees with its file size and the engine opens it.
bool checkMenuTable(const QString &path, QString &reason)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        reason = path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    // The first 12 bytes hold all that is needed: the record count at offset 4, the header length
    // at 8 and the record length at 10, each little-endian.
    const QByteArray head = file.read(12);
    const qint64 size = file.size();
    file.close();
    if (head.size() < 12) {
        reason = QStringLiteral("the new table is too short");
        return false;
    }
    const quint32 count = qFromLittleEndian<quint32>(head.constData() + 4);
    const quint16 headerLength = qFromLittleEndian<quint16>(head.constData() + 8);
    const quint16 recordLength = qFromLittleEndian<quint16>(head.constData() + 10);
    // A header of 450 bytes and 10 records of 200 need 2450 bytes, so a file of 2300 is refused. A
    // longer file passes, as bytes may follow the last record. The 64-bit arithmetic keeps a
    // damaged count from overflowing.
    if (qint64(headerLength) + qint64(count) * recordLength > size) {
        reason = QStringLiteral("the new table holds fewer records than its header counts");
        return false;
    }
    // Matching sizes do not prove that the table is readable, so it is opened once, and an
    // exception becomes the reason text.
    try {
        dbf::DbfTable t;
        t.open(LocalPath(path), dbf::DbfTable::OpenMode::ReadOnly);
        t.close();
    } catch (const std::exception &e) {
        reason = QStringLiteral("the new table does not open: ") + QString::fromLocal8Bit(e.what());
        return false;
    }
    return true;
}

} // namespace

// Copies both files under new names, checks the table and only then swaps them in by renaming. A
// failure before the swap leaves the local pair as it was; reason then tells the cause.
bool TPosMenu::copyPair(QString &reason)
{
    const QString data = services().Paths.DataPath;
    for (const QString &name : {tableFile, indexFile}) {
        if (!FileResolver::exists(data, name)) {
            reason = QStringLiteral("no %1 in the data folder").arg(name);
            return false;
        }
    }
    const QString sourceTable = FileResolver::resolve(data, tableFile);
    const QString sourceIndex = FileResolver::resolve(data, indexFile);
    const QString folder = LocalFolder();
    const QString targetTable = FileResolver::resolve(folder, tableFile);
    const QString targetIndex = FileResolver::resolve(folder, indexFile);
    // The new files lie in the same folder as their targets, so a rename stays within one file
    // system and replaces the old file in a single step.
    const QString newTable = targetTable + QStringLiteral(".new");
    const QString newIndex = targetIndex + QStringLiteral(".new");
    {
        // The shared pair is copied whole while no other terminal writes it.
        dbf::DbfTable shared;
        try {
            shared.open(LocalPath(sourceTable), dbf::DbfTable::OpenMode::Shared);
        } catch (const std::exception &e) {
            reason = QString::fromLocal8Bit(e.what());
            return false;
        }
        // The lock is held for both copies, because a write between them would leave an index that
        // does not fit its table.
        if (!LockRetry::Till.run([&shared] { return shared.lockFile(); })) {
            reason = QStringLiteral("the shared table is locked by another user");
            return false;
        }
        const bool copied = copyMenuFile(sourceIndex, newIndex, CopySeams.WriteFails, reason) &&
                            copyMenuFile(sourceTable, newTable, CopySeams.WriteFails, reason);
        // Released before the result is looked at, so that success and failure both give the lock
        // back.
        shared.unlockFile();
        // copyMenuFile removes only the file it failed on. When the table copy fails, the finished
        // index copy has to be removed here.
        if (!copied) {
            ::unlink(LocalPath(newIndex).c_str());
            return false;
        }
    }
    auto dropNew = [&] {
        ::unlink(LocalPath(newTable).c_str());
        ::unlink(LocalPath(newIndex).c_str());
    };
    // Checked after unlocking, since only the private copy is read and other terminals need not
    // wait.
    if (!checkMenuTable(newTable, reason)) {
        dropNew();
        return false;
    }
    auto rename = [this, &reason](const QString &from, const QString &to) {
        if (CopySeams.RenameFails && CopySeams.RenameFails(from, to)) {
            reason = QStringLiteral("cannot rename %1 to %2").arg(from, to);
            return false;
        }
        if (::rename(LocalPath(from).c_str(), LocalPath(to).c_str()) != 0) {
            reason = QStringLiteral("cannot rename %1 to %2: %3").arg(from, to, menuErrnoText());
            return false;
        }
        return true;
    };
    // The local table must not stay open across the swap, or it would go on reading the replaced
    // files.
    m_local.Close();
    // The old index stays reachable until the new table is in place.
    const QString oldIndex = targetIndex + QStringLiteral(".old");
    ::unlink(LocalPath(oldIndex).c_str());
    const bool hadIndex = QFile::exists(targetIndex);
    // A hard link gives the old index a second name, so the rename over the first name does not
    // destroy it. Without an old index there is nothing to keep.
    if (hadIndex && ::link(LocalPath(targetIndex).c_str(), LocalPath(oldIndex).c_str()) != 0) {
        reason = QStringLiteral("cannot keep the old index: ") + menuErrnoText();
        dropNew();
        return false;
    }
    bool ok = rename(newIndex, targetIndex);
    // Should the table not follow the index, the step is undone: the old index returns under its
    // name, or the new one is removed if there was none. The old table then has its matching index
    // again.
    if (ok && !rename(newTable, targetTable)) {
        ok = false;
        if (hadIndex)
            ::rename(LocalPath(oldIndex).c_str(), LocalPath(targetIndex).c_str());
        else
            ::unlink(LocalPath(targetIndex).c_str());
    }
    ::unlink(LocalPath(oldIndex).c_str());
    // One of the new files may already have been renamed; removing a name that no longer exists
    // does nothing.
    if (!ok)
        dropNew();
    return ok;
}

void TPosMenu::UpdateLocalMenuTable()
{
    QString reason;
    // The generation grows only with a completed copy. A failure is logged, and the till goes on
    // with the local files it has.
    if (copyPair(reason))
        ++m_generation;
    else
        log(QStringLiteral("Menu table copy failed: ") + reason);
}

// ---- menus ----

void TPosMenu::fillItem(TDbfDataSet &t, TMyMenuItem &item)
{
    item.MENU_NO = t.AsString(QStringLiteral("MENU_NO")).left(5);
    item.ITEM_NO = t.AsString(QStringLiteral("ITEM_NO")).left(3);
    item.TITLE = t.AsString(QStringLiteral("TITLE")).left(40);
    item.L_PLU = t.AsBoolean(QStringLiteral("L_PLU"));
    item.PLU_NUM = t.AsString(QStringLiteral("PLU_NUM")).left(16);
    item.IMAGE = t.AsString(QStringLiteral("IMAGE")).left(30);
    item.SHAPE = t.AsString(QStringLiteral("SHAPE")).left(30);
    item.PicturePath.clear();
    const QString image = item.IMAGE.trimmed();
    if (!image.isEmpty()) {
        // checkName throws for a name that is not a plain file name. Like a picture absent from
        // the Media folder, this leaves PicturePath empty and does not stop the loading.
        try {
            FileResolver::checkName(image);
            const QString media = FileResolver::resolve(LocalFolder(), QStringLiteral("Media"));
            if (FileResolver::exists(media, image))
                item.PicturePath = FileResolver::resolve(media, image);
        } catch (const FileNameError &) {
            // A path is no picture name.
        }
    }
    item.STYLE = t.AsString(QStringLiteral("STYLE")).left(1);
    item.FG_COLOUR = static_cast<int>(t.AsInteger(QStringLiteral("FG_COLOUR")));
    item.BG_COLOUR = static_cast<int>(t.AsInteger(QStringLiteral("BG_COLOUR")));
    item.CAPTION = t.AsString(QStringLiteral("CAPTION")).left(40);
    item.MIN = static_cast<int>(t.AsInteger(QStringLiteral("MIN")));
    item.MAX = static_cast<int>(t.AsInteger(QStringLiteral("MAX")));
    // These fields are not in the table. They are set here because an item from the cache may
    // carry values from its last use.
    item.Picks = 0;
    item.ExtraText.clear();
    item.Dirty = true;
}

void TPosMenu::LoadMenu(const QString &MenuNo, QList<TMyMenuItem *> &List)
{
    // The old items go back first, so a missing table or an unknown menu results in an empty list.
    ReleaseItems(List);
    if (!m_local.TableExists())
        return;
    m_local.Open();
    // With wasOpen false the table is closed on every way out.
    CloseGuard guard{m_local, false};
    // Reading starts at row 000, the header, which thus becomes List[0]; a menu without that row
    // loads nothing. The index keeps a menu's rows together, so the loop may stop at the first row
    // of another menu.
    if (!m_local.FindKey(menuKey(MenuNo, QStringLiteral("000"))))
        return;
    for (; !m_local.Eof() && m_local.AsString(QStringLiteral("MENU_NO")) == MenuNo; m_local.Next()) {
        TMyMenuItem *item = NewItem();
        fillItem(m_local, *item);
        List.append(item);
    }
}

TDbfDataSet &TPosMenu::sharedTable()
{
    // The data module's table is preferred when there is one. Otherwise an own table is created
    // once and kept, with its folder set again on each call.
    if (TDM *dm = m_data.DataModule())
        return dm->tTLEXMenu;
    if (!m_shared)
        m_shared = std::make_unique<TDbfDataSet>(QStringLiteral("tTLEXMenu"), tableFile, QStringList{indexFile},
                                                 QStringLiteral("TLEXMENU"));
    m_shared->DatabaseName = services().Paths.DataPath;
    return *m_shared;
}

void TPosMenu::SaveMenu(QList<TMyMenuItem *> &Items, QList<TMyMenuItem *> &Removed)
{
    // Items[0] is the header that supplies the menu number for all rows, so an empty list cannot
    // be saved.
    if (Items.isEmpty())
        return;
    TMyMenuItem &header = *Items[0];
    // A single button without L_PLU is enough to force MIN 0 and MAX 1 on the header. The scan
    // starts at 1 because the header is not a button.
    for (int i = 1; i < Items.size(); ++i) {
        if (!Items[i]->L_PLU) {
            header.MIN = 0;
            header.MAX = 1;
            break;
        }
    }
    {
        TDbfDataSet &t = sharedTable();
        const bool wasOpen = t.Active();
        t.Open();
        CloseGuard guard{t, wasOpen};
        // Removed rows go before the renumbering. If 001 is removed, the old 002 is saved as 001,
        // and a later deletion by the old number would hit that new row.
        for (TMyMenuItem *item : Removed) {
            if (t.FindKey(menuKey(item->MENU_NO, item->ITEM_NO)))
                t.Delete();
        }
        Removed.clear();
        for (int i = 0; i < Items.size(); ++i) {
            TMyMenuItem &item = *Items[i];
            item.MENU_NO = header.MENU_NO;
            // The number follows the position in the list, so entry 12 becomes "012" and a changed
            // order is saved by rewriting the rows.
            item.ITEM_NO = QString::number(i).rightJustified(3, u'0');
            // An existing row with this key is overwritten and a missing one added, so saving
            // again creates no duplicates.
            if (t.FindKey(menuKey(item.MENU_NO, item.ITEM_NO)))
                t.Edit();
            else
                t.Append();
            t.SetAsString(QStringLiteral("MENU_NO"), item.MENU_NO);
            t.SetAsString(QStringLiteral("ITEM_NO"), item.ITEM_NO);
            t.SetAsString(QStringLiteral("TITLE"), item.TITLE);
            t.SetAsBoolean(QStringLiteral("L_PLU"), item.L_PLU);
            t.SetAsString(QStringLiteral("PLU_NUM"), item.PLU_NUM);
            t.SetAsString(QStringLiteral("IMAGE"), item.IMAGE);
            t.SetAsString(QStringLiteral("SHAPE"), item.SHAPE);
            t.SetAsString(QStringLiteral("STYLE"), item.STYLE);
            t.SetAsInteger(QStringLiteral("FG_COLOUR"), item.FG_COLOUR);
            t.SetAsInteger(QStringLiteral("BG_COLOUR"), item.BG_COLOUR);
            t.SetAsString(QStringLiteral("CAPTION"), item.CAPTION);
            t.SetAsInteger(QStringLiteral("MIN"), item.MIN);
            t.SetAsInteger(QStringLiteral("MAX"), item.MAX);
            t.Post();
        }
        // Buttons moved up leave their old numbers behind the list: those rows go.
        if (t.FindKey(menuKey(header.MENU_NO, QStringLiteral("000")))) {
            // With 4 items the rows 000 to 003 stay and those from 004 on are deleted. There is no
            // Next after Delete, as the loop counts on the deletion to move on to the following
            // row.
            while (!t.Eof() && t.AsString(QStringLiteral("MENU_NO")) == header.MENU_NO) {
                if (t.AsString(QStringLiteral("ITEM_NO")).toInt() >= Items.size())
                    t.Delete();
                else
                    t.Next();
            }
        }
    }
    // Runs after the block has ended, so the guard has already closed a table that was opened
    // here, and the copy includes the changes.
    UpdateLocalMenuTable();
}

void TPosMenu::DeleteMenu(const QString &MenuNo)
{
    {
        TDbfDataSet &t = sharedTable();
        const bool wasOpen = t.Active();
        t.Open();
        CloseGuard guard{t, wasOpen};
        t.First();
        // Goes through the whole table instead of searching by key, so rows are also found when
        // the menu's header row is missing.
        while (!t.Eof()) {
            if (t.AsString(QStringLiteral("MENU_NO")) == MenuNo)
                t.Delete();
            else
                t.Next();
        }
    }
    UpdateLocalMenuTable();
}

void TPosMenu::GetMenuList(QStringList &Strings, bool WithDetails, bool MainOnly)
{
    Strings.clear();
    if (!m_local.TableExists())
        return;
    m_local.Open();
    CloseGuard guard{m_local, false};
    for (m_local.First(); !m_local.Eof(); m_local.Next()) {
        // Each menu is listed once, through its header row.
        if (m_local.AsString(QStringLiteral("ITEM_NO")) != QLatin1String("000"))
            continue;
        const QString flags = m_local.AsString(QStringLiteral("FLAGS"));
        if (MainOnly && flags.trimmed() != QLatin1String("64"))
            continue;
        // An entry reads "00012=Drinks"; with details, MIN, MAX and FLAGS follow, separated by
        // tabs.
        QString entry = m_local.AsString(QStringLiteral("MENU_NO")) + u'=' + m_local.AsString(QStringLiteral("TITLE"));
        if (WithDetails)
            entry += u'\t' + QString::number(m_local.AsInteger(QStringLiteral("MIN"))) + u'\t' +
                     QString::number(m_local.AsInteger(QStringLiteral("MAX"))) + u'\t' + flags;
        Strings << entry;
    }
}

void TPosMenu::NewMenu(const QStringList &MenuList, QList<TMyMenuItem *> &Items, QString &MenuNo,
                       const QString &Title)
{
    int n = 1;
    // Finds the lowest free number, provided the list is sorted by number: 00001, 00002, 00004
    // stops at the third entry and gives 00003. An empty list gives 00001.
    while (n <= MenuList.size() && MenuList[n - 1].left(5).toInt() == n)
        ++n;
    MenuNo = QString::number(n).rightJustified(5, u'0');
    ReleaseItems(Items);
    // A cached item may still hold an earlier menu's texts, so they are cleared here. The fields
    // not set here are filled in by the code below for header and button.
    auto blank = [this, &MenuNo]() {
        TMyMenuItem *item = NewItem();
        item->MENU_NO = MenuNo;
        item->PLU_NUM.clear();
        item->IMAGE.clear();
        item->SHAPE.clear();
        item->PicturePath.clear();
        item->STYLE.clear();
        item->CAPTION.clear();
        item->ExtraText.clear();
        item->Picks = 0;
        item->Dirty = true;
        return item;
    };
    TMyMenuItem *header = blank();
    header->ITEM_NO = QStringLiteral("000");
    header->TITLE = Title;
    header->L_PLU = false;
    header->FG_COLOUR = 0;
    header->BG_COLOUR = 0;
    header->MIN = 0;
    header->MAX = 1;
    Items.append(header);
    // A new menu starts with one button behind its header, numbered like the rows SaveMenu writes.
    TMyMenuItem *button = blank();
    button->ITEM_NO = QStringLiteral("001");
    button->TITLE = QStringLiteral("(Item # 1)");
    button->L_PLU = true;
    button->FG_COLOUR = 0;
    button->BG_COLOUR = 7;
    button->MIN = 0;
    button->MAX = 0;
    Items.append(button);
}

void TPosMenu::ReleaseItems(QList<TMyMenuItem *> &List)
{
    // The items return to the cache instead of being deleted, so pointers to them kept elsewhere
    // must not be used afterwards.
    for (TMyMenuItem *item : List)
        MenuItemCache().Release(item);
    List.clear();
}

TMyMenuItem *TPosMenu::NewItem()
{
    // The item stays with the cache: give it back through ReleaseItem or ReleaseItems, never with
    // delete.
    return MenuItemCache().Acquire();
}

void TPosMenu::ReleaseItem(TMyMenuItem *Item)
{
    MenuItemCache().Release(Item);
}

void TPosMenu::InvalidateItems()
{
    MenuItemCache().InvalidateAll();
}

// ---- geometry ----

void TPosMenu::setValue(int i, int v)
{
    // While all sizes are the same, only the first group, entries 0 to 2, can be changed; other
    // calls are ignored.
    if (m_allSame && i >= 3)
        return;
    // The ini file is written only when the value really changes.
    if (m_geometry[i] != v)
        ini().WriteInteger(menuSection, QString::fromLatin1(geometryKeys[i]), v);
    m_geometry[i] = v;
}

void TPosMenu::SetAllSame(bool Value)
{
    // Only the switch is stored. The values of the other two groups remain and apply again once it
    // is turned off.
    m_allSame = Value;
    ini().WriteBool(menuSection, QStringLiteral("AllSame"), Value);
}

// ---- countdown ----

int TPosMenu::countDownRow(const QString &code) const
{
    // Compares exactly, so callers pass a trimmed code. The result is -1 or at least 1, never the
    // heading row.
    for (size_t r = 1; r < m_countDown.size(); ++r) {
        if (m_countDown[r][1] == code)
            return static_cast<int>(r);
    }
    return -1;
}

void TPosMenu::RefreshCountDown()
{
    m_countDown[0] = {QString(), QStringLiteral("PLU #"), QStringLiteral("Caption"), QStringLiteral("Quantity")};
    m_rxTx.Clear();
    m_rxTx.AddLine(commandBytes({QStringLiteral("STORE"), store().GetStoreNumber(), QStringLiteral("COUNTDOWN"),
                                 QStringLiteral("SUMMARY")}));
    // Without an answer the rows of the last successful refresh stay as they are.
    if (!services().Server.SendQuery(m_rxTx, 3)) {
        bugTrack(Cp1252::toUnicode(m_rxTx.GetStat()));
        return;
    }
    const QByteArrayList &lines = m_rxTx.ReplyLines;
    qsizetype i = 0;
    while (i < lines.size() && !lines[i].startsWith("DATA"))
        ++i;
    if (i == lines.size())
        return;
    // Column 0 serves as a mark: known rows get "0", rows named in the answer get "1", and
    // whatever lacks the "1" at the end is dropped.
    for (size_t r = 1; r < m_countDown.size(); ++r) {
        if (!m_countDown[r][1].trimmed().isEmpty())
            m_countDown[r][0] = QStringLiteral("0");
    }
    // The literal is split because the D and A of DATA are hex digits and would otherwise be read
    // as part of the escape.
    for (++i; i < lines.size() && !lines[i].startsWith("\xA6" "DATA"); ++i) {
        // The fields are code, caption and quantity. value() gives an empty text for a missing
        // one, so a short line does no harm.
        const QStringList fields = Cp1252::toUnicode(lines[i]).split(u'\xA6');
        const QString code = fields.value(0).trimmed();
        if (code.isEmpty())
            continue;
        // A known code keeps its row and place, a new one is added at the end. If a code comes
        // twice, the later line wins.
        int row = countDownRow(code);
        if (row < 0) {
            m_countDown.push_back({});
            row = static_cast<int>(m_countDown.size()) - 1;
            m_countDown[static_cast<size_t>(row)][1] = code;
        }
        // Taken only after push_back, which may move the rows in memory and would leave an earlier
        // reference dangling.
        auto &cells = m_countDown[static_cast<size_t>(row)];
        cells[0] = QStringLiteral("1");
        cells[2] = fields.value(1);
        cells[3] = fields.value(2).trimmed();
    }
    // Runs backwards so that erasing a row does not shift those still to be checked. It stops at
    // 1, which keeps the heading and the unsigned index from wrapping.
    for (size_t r = m_countDown.size() - 1; r >= 1; --r) {
        if (m_countDown[r][0] != QLatin1String("1"))
            m_countDown.erase(m_countDown.begin() + static_cast<std::ptrdiff_t>(r));
    }
}

void TPosMenu::CopyCountDownTo(TCountDownRows &Rows)
{
    // If this refresh fails, the rows known so far are copied, headings included.
    RefreshCountDown();
    const int rows = static_cast<int>(m_countDown.size());
    Rows.SetSize(rows, CountDownCols, rows > 1 ? 1 : 0, 0);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < CountDownCols; ++c)
            Rows.SetCell(c, r, m_countDown[static_cast<size_t>(r)][static_cast<size_t>(c)]);
}

bool TPosMenu::IsCountDownItem(const QString &Code) const
{
    const QString code = Code.trimmed();
    // Judged by the rows of the last refresh; the server is not asked.
    return !code.isEmpty() && countDownRow(code) > 0;
}

bool TPosMenu::GetCountDownQty(const QString &Code, Currency &Qty) const
{
    Qty = Currency();
    const QString code = Code.trimmed();
    if (code.isEmpty())
        return false;
    const int row = countDownRow(code);
    if (row < 1)
        return false;
    Currency value;
    // A quantity that cannot be parsed still counts as found, with Qty left at zero; false is
    // returned only for an empty or unlisted code.
    if (Currency::tryParse(m_countDown[static_cast<size_t>(row)][3].toStdString(), value))
        Qty = value;
    return true;
}

// Returns the amount the server confirms, which callers compare with the one they asked for. The
// quantity goes out with two decimals, so 3 is sent as 3.00.
Currency TPosMenu::ReduceCountDown(const QString &Code, Currency Qty)
{
    m_rxTx.Clear();
    m_rxTx.AddLine(commandBytes({QStringLiteral("STORE"), store().GetStoreNumber(), QStringLiteral("COUNTDOWN"),
                                 QStringLiteral("REDUCEBY"), Code,
                                 QString::fromStdString(Qty.toFixed(2, Rounding::HalfAwayFromZero))}));
    if (!services().Server.SendQuery(m_rxTx, 3)) {
        bugTrack(Cp1252::toUnicode(m_rxTx.GetStat()));
        return Currency();
    }
    Currency value;
    // Only the first field of QTY counts. An unreadable one gives zero, the same as a failed
    // query.
    if (!Currency::tryParse(m_rxTx.GetValue("QTY").split('\xA6').value(0).trimmed().toStdString(), value))
        return Currency();
    return value;
}

} // namespace norvik
