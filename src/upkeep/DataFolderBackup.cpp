// TSrvDMS.BackupData: the data folder's tables, reports, SQLite databases and store pre-load list
// packed into one zip file.

#include "DataFolderBackup.h"

#include "core/FileResolver.h"
#include "core/LockRetry.h"
#include "core/UnixFile.h"
#include "server/protocol/StatusLog.h"
#include "sqlite/XRSQLite.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <sqlite3.h>
#include <stdexcept>
#include <zip.h>

namespace norvik
{

using FileResolver::nativePath;

namespace
{

bool wanted(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^(.*\\.(dbf|dbt|rpt|sqd)|preload\\.txt)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern.match(name).hasMatch();
}

bool isSQLite(const QString &name)
{
    return name.endsWith(QStringLiteral(".sqd"), Qt::CaseInsensitive);
}

// A consistent copy of a SQLite database taken with the backup API while others keep writing it.
// False when the file is no SQLite database (it is then packed as it stands).
bool snapshot(const QString &source, const QString &copy)
{
    sqlite3 *from = nullptr;
    sqlite3 *to = nullptr;
    auto fail = [&](const QByteArray &what, sqlite3 *db) {
        const std::string text = what.toStdString() + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(from);
        sqlite3_close(to);
        throw std::runtime_error(text);
    };
    if (sqlite3_open_v2(nativePath(source).c_str(), &from, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        // A database file the process may only read.
        sqlite3_close(from);
        from = nullptr;
        if (sqlite3_open_v2(nativePath(source).c_str(), &from, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            fail("Cannot open " + QFile::encodeName(source), from);
    }
    sqlite3_busy_timeout(from, TSQLiteDB::DefaultBusyTimeoutMs);
    if (sqlite3_open_v2(nativePath(copy).c_str(), &to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
        != SQLITE_OK)
        fail("Cannot create " + QFile::encodeName(copy), to);
    sqlite3_backup *backup = sqlite3_backup_init(to, "main", from, "main");
    if (!backup)
        fail("Cannot copy " + QFile::encodeName(source), to);
    int rc = SQLITE_OK;
    LockRetry::ItemDbCopy.run([&] {
        rc = sqlite3_backup_step(backup, -1);
        return rc != SQLITE_BUSY && rc != SQLITE_LOCKED;
    });
    sqlite3_backup_finish(backup);
    const int code = sqlite3_errcode(to);
    if (rc == SQLITE_NOTADB || code == SQLITE_NOTADB) {
        sqlite3_close(from);
        sqlite3_close(to);
        return false;
    }
    if (rc != SQLITE_DONE)
        fail("Cannot copy " + QFile::encodeName(source) + " (" + sqlite3_errstr(rc) + ")", to);
    sqlite3_close(from);
    if (sqlite3_close(to) != SQLITE_OK)
        throw std::runtime_error("Cannot write the copy of " + nativePath(source));
    return true;
}

struct Entry {
    QString name;                 // in the zip: the bare on-disk name
    std::shared_ptr<UniqueFd> fd; // what is packed, opened once: the file itself or its snapshot
    zip_uint64_t size = 0;
};

std::string zipError(zip_t *zip)
{
    return zip_strerror(zip);
}

void writeZip(const QString &path, const QList<Entry> &entries, const std::function<void(int)> &progress)
{
    int error = 0;
    zip_t *zip = zip_open(nativePath(path).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip) {
        zip_error_t e;
        zip_error_init_with_code(&e, error);
        const std::string text = zip_error_strerror(&e);
        zip_error_fini(&e);
        throw std::runtime_error("Cannot create " + nativePath(path) + ": " + text);
    }
    try {
        for (const Entry &entry : entries) {
            // Exactly the bytes present when the list was made: a table that grows meanwhile
            // does not make its entry disagree with its size.
            // An empty file as an empty buffer: a length of 0 would mean "to the end".
            zip_source_t *source = nullptr;
            if (entry.size == 0) {
                source = zip_source_buffer(zip, nullptr, 0, 0);
            } else {
                // The zip reads its own copy of the descriptor opened and checked when listed.
                const int copy = ::fcntl(entry.fd->get(), F_DUPFD_CLOEXEC, 0);
                std::FILE *stream = copy >= 0 ? ::fdopen(copy, "rb") : nullptr;
                if (!stream && copy >= 0)
                    ::close(copy);
                source = stream ? zip_source_filep(zip, stream, 0, zip_int64_t(entry.size)) : nullptr;
                if (stream && !source)
                    std::fclose(stream);
            }
            if (!source)
                throw std::runtime_error("Cannot read " + nativePath(entry.name) + ": " + zipError(zip));
            if (zip_file_add(zip, entry.name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
                zip_source_free(source);
                throw std::runtime_error("Cannot add " + nativePath(entry.name) + ": " + zipError(zip));
            }
        }
        if (progress) {
            auto *callback = new std::function<void(int)>(progress);
            zip_register_progress_callback_with_state(
                zip, 0.01,
                [](zip_t *, double done, void *state) {
                    (*static_cast<std::function<void(int)> *>(state))(int(done * 100));
                },
                [](void *state) { delete static_cast<std::function<void(int)> *>(state); }, callback);
        }
        if (zip_close(zip) != 0)
            throw std::runtime_error("Cannot write " + nativePath(path) + ": " + zipError(zip));
    } catch (...) {
        zip_discard(zip);
        throw;
    }
}

// Reads the archive back: consistent, every entry read to its end (so its CRC is checked), names
// and sizes as added.
void verifyZip(const QString &path, const QList<Entry> &entries)
{
    int error = 0;
    zip_t *zip = zip_open(nativePath(path).c_str(), ZIP_CHECKCONS | ZIP_RDONLY, &error);
    if (!zip)
        throw std::runtime_error("The new zip file does not read back (libzip error " + std::to_string(error)
                                 + ")");
    std::string fault;
    if (zip_get_num_entries(zip, 0) != zip_int64_t(entries.size()))
        fault = "it holds " + std::to_string(zip_get_num_entries(zip, 0)) + " entries, "
                + std::to_string(entries.size()) + " were added";
    std::vector<char> buffer(1 << 16);
    for (int i = 0; fault.empty() && i < entries.size(); ++i) {
        zip_stat_t st;
        if (zip_stat_index(zip, zip_uint64_t(i), 0, &st) != 0 || entries[i].name.toUtf8() != st.name
            || st.size != entries[i].size) {
            fault = "entry " + nativePath(entries[i].name) + " differs from the file added";
            break;
        }
        zip_file_t *file = zip_fopen_index(zip, zip_uint64_t(i), 0);
        if (!file) {
            fault = "entry " + nativePath(entries[i].name) + ": " + zipError(zip);
            break;
        }
        zip_uint64_t total = 0;
        zip_int64_t n;
        while ((n = zip_fread(file, buffer.data(), buffer.size())) > 0)
            total += zip_uint64_t(n);
        if (n < 0 || total != entries[i].size)
            fault = "entry " + nativePath(entries[i].name) + " does not read back: " +
                    zip_file_strerror(file);
        zip_fclose(file);
    }
    zip_discard(zip);
    if (!fault.empty())
        throw std::runtime_error("The new zip file is faulty: " + fault);
}

} // namespace

QString BackupFileName(const QDate &date)
{
    return QStringLiteral("PosData ") + date.toString(QStringLiteral("yyyy-MM-dd"))
           + QStringLiteral(" .ZIP");
}

QString BackupDoneText(const QString &target)
{
    return QStringLiteral("The backup was written to %1.").arg(QDir::toNativeSeparators(target));
}

QString BackupFailedText(const QString &reason)
{
    return QStringLiteral("The backup was not written: %1").arg(reason);
}

void BackupData(const QString &folder, const QString &target, const std::function<void(int)> &progress)
{
    if (folder.isEmpty())
        throw std::runtime_error("No data folder is set");
    const QFileInfo targetInfo(target);
    const QString targetDir = targetInfo.absolutePath();

    // Snapshots and the new zip are made beside the target; the target is replaced only by a zip
    // that read back whole.
    QTemporaryDir work(targetDir + QStringLiteral("/.PosData-XXXXXX"));
    if (!work.isValid())
        throw std::runtime_error("Cannot write in " + nativePath(targetDir) + ": " +
                                 nativePath(work.errorString()));

    // Only regular files of the folder itself, each opened once (no link followed, no FIFO waited on)
    // and packed from that descriptor; anything else under a wanted name is named in the status log.
    const SharedFolder data(nativePath(folder), true);
    if (!data.valid())
        throw std::runtime_error("Cannot read the data folder " + nativePath(folder) + ": "
                                 + std::strerror(data.error()));
    std::vector<std::string> names = data.names();
    std::sort(names.begin(), names.end());
    QList<Entry> entries;
    for (const std::string &name : names) {
        const QString fileName = QFile::decodeName(QByteArray::fromStdString(name));
        if (!wanted(fileName))
            continue;
        Entry entry;
        entry.name = fileName;
        entry.fd = std::make_shared<UniqueFd>(data.open(name, O_RDONLY));
        if (!entry.fd->valid()) {
            if (errno != ENOENT) // else gone since the folder was listed
                StatusLog("Backup of the data folder : " + QByteArray::fromStdString(SharedFileError(name, errno))
                          + "; not packed");
            continue;
        }
        if (isSQLite(entry.name)) {
            const QString copy = work.filePath(QString::number(entries.size()) + QStringLiteral(".sqd"));
            // SQLite opens it by name, once it was found a regular file above.
            if (snapshot(FileResolver::join(folder, fileName), copy)) {
                entry.fd = std::make_shared<UniqueFd>(OpenRegularFile(nativePath(copy).c_str(), O_RDONLY));
                if (!entry.fd->valid())
                    throw std::runtime_error("Cannot read the copy of " + name + ": " + std::strerror(errno));
            }
        }
        struct stat st {};
        if (::fstat(entry.fd->get(), &st) != 0)
            throw std::runtime_error("Cannot read " + name + ": " + std::strerror(errno));
        entry.size = zip_uint64_t(st.st_size);
        entries << entry;
    }

    const QString temp = work.filePath(QStringLiteral("backup.zip"));
    writeZip(temp, entries, progress);
    verifyZip(temp, entries);
    if (::rename(nativePath(temp).c_str(), nativePath(targetInfo.absoluteFilePath()).c_str()) != 0)
        throw std::runtime_error("Cannot rename the new zip file to " + nativePath(target) + ": "
                                 + std::strerror(errno));
}

} // namespace norvik
