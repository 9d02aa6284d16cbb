#pragma once

#include "BookingWriter.h"
#include "core/base/Currency.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace norvik {

// The finalisation names its points ("fin.<step>.begin", "fin.<step>.written", "fin.<step>.done")
// through the DBF engine's test points (DbfTestPoints.h): one handler, which the sale driver's
// --kill-at installs, stops the process at a point of either.

// The journal of one sale being finalised: a file of records, each written with one write() and
// carrying a checksum, so that a record torn by a crash is recognised and ignored. The first
// record is the sale's snapshot; then the values made on the way, the start and end of each step
// and the table changes in between. Journals live in the state folder's "finalise" folder under
// the sale's number, finished ones in "finalise/done" (their keys noted in its "filed.idx"),
// unreadable ones in "finalise/bad".
class FinaliseJournal {
public:
    struct Record {
        QString Kind;
        QStringList Fields;
        bool operator==(const Record &o) const { return Kind == o.Kind && Fields == o.Fields; }
    };

    // What a journal file holds: its good records in order, a line per record left out, and
    // whether the file could not be used at all (missing, unreadable or without a snapshot).
    struct Contents {
        std::vector<Record> Records;
        QStringList Problems;
        bool Unreadable = false;
    };

    static constexpr const char *SnapshotKind = "sale";
    static constexpr const char *ValueKind = "value";
    static constexpr const char *BeginKind = "begin";
    static constexpr const char *DoneKind = "done";
    static constexpr const char *ChangeKind = "change";
    static constexpr const char *AppendKind = "append";
    static constexpr const char *WroteKind = "wrote";
    // A note of the filed-journals index: name in "done" and key.
    static constexpr const char *FiledKind = "filed";
    static constexpr const char *FiledIndex = "filed.idx";
    static constexpr int KeepDays = 30;

    // A counter change of Step as the booking writer reports it, and back; amounts are kept as
    // their exact raw value. Parse answers false for a record that is not a whole change record.
    // A written change may carry its claim token as an eighth field (Fields[7]).
    static Record ChangeRecord(const QString &Step, const BookingWriter::Change &C);
    static bool ParseChange(const Record &R, QString &Step, BookingWriter::Change &C);
    // An append of Step about to be made: table and its record count then (a resume looks for the
    // row from there on, never through an index).
    static Record AppendRecord(const QString &Step, const QString &Table, std::uint32_t Count);
    static bool ParseAppend(const Record &R, QString &Step, QString &Table, std::uint32_t &Count);
    // The changes of Step to a row, journalled before it, are written (its claim is going).
    static Record WroteRecord(const QString &Step, const QString &Table, std::uint32_t RecNo);

    // Files and folders forced to disk by journals of this process so far.
    static long Syncs();

    // Folder is the state folder; the journals go below it.
    explicit FinaliseJournal(const QString &StateFolder);
    ~FinaliseJournal();
    FinaliseJournal(const FinaliseJournal &) = delete;
    FinaliseJournal &operator=(const FinaliseJournal &) = delete;

    QString Folder() const;
    QString PathOf(int Number) const;

    // Writes the snapshot as a new journal (atomically, folder synced) and opens it for appending.
    // False with Error filled when it could not be stored; nothing is left behind then.
    bool Create(int Number, const Record &Snapshot, QString *Error = nullptr);
    // The same from the snapshot record already encoded.
    bool Create(int Number, const QByteArray &Snapshot, QString *Error = nullptr);
    // Opens an existing journal for appending (a resume). A torn last record is cut off first.
    bool Open(int Number, QString *Error = nullptr);
    // Appends a record of the open journal; Sync forces it to disk. False when it was not written.
    bool Append(const Record &R, bool Sync = false, QString *Error = nullptr);
    // Several records in one write (each keeps its own checksum).
    bool Append(const std::vector<Record> &Records, bool Sync = false, QString *Error = nullptr);
    // Records already encoded (EncodeInto, EncodeChangeInto), in one write.
    bool AppendEncoded(const QByteArray &Records, bool Sync = false, QString *Error = nullptr);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    int Number() const { return m_number; }
    // The length of the open journal (-1 when none is open).
    qint64 Size() const;

    // Removes the open journal altogether (a sale that booked nothing).
    bool Drop();
    // Moves the journal of Number into "done" (closing it when open) and notes Key (KeyOf), when
    // given, in the folder's index of filed journals. A note lost (a stop right after the move) is
    // made good by Filed.
    bool Finish(int Number, QString *Error = nullptr, const QString &Key = {});
    // The keys of the journals in "done", each with the name it is filed under. Read from the
    // index; a journal there without a note is read once and noted, notes of journals gone are
    // dropped. Costs a listing of "done" and the index, not a read of every journal. An index that
    // cannot be read or written costs only reads of the journals, now or at the next call.
    QMap<QString, QString> Filed();
    // What makes two journals one sale (a copy under another number, a restored state folder):
    // "journal <identity>" of the snapshot; for a journal written without one, "docket <n>".
    // Empty when neither is known. A docket alone never decides for journals with an identity:
    // a server whose counter was set back, or another site's, hands the same docket out again.
    static QString KeyOf(const QString &Identity, const QString &Docket);
    static QString KeyOf(const std::vector<Record> &Records);
    // Moves an unusable journal into "bad".
    bool SetAside(int Number, QString *Error = nullptr);
    // Files named like journals that are not one as the till writes them ("01.jnl", "1.JNL",
    // "+1.jnl"): never booked; the start-up sets them aside under their own name.
    QStringList Strays() const;
    bool SetAsideFile(const QString &Name, QString *Error = nullptr);
    // Removes the temporary files a journal's creation (or the index's rewrite) left when it was
    // stopped; how many.
    int RemoveTemporaries();
    // Removes finished journals older than KeepDays before Now.
    int PurgeDone(const QDateTime &Now);

    // One above every number in use, pending or finished (1 in an empty folder); any entry under
    // a journal's name counts. Past the largest number, the lowest one free.
    int NextNumber() const;
    // Numbers of the journals not finished, oldest first.
    QList<int> Pending() const;

    static Contents Read(const QString &Path);

    // Encoding of one record as it is written (checksum, kind, fields, newline).
    static QByteArray Encode(const Record &R);
    // The same, added to Out; and of ChangeRecord(Step, C) without making the record.
    static void EncodeInto(QByteArray &Out, const Record &R);
    // Token: the claim token of the change (an eighth field), when given.
    static void EncodeChangeInto(QByteArray &Out, const QString &Step, const BookingWriter::Change &C,
                                 const QString &Token = {});
    // A record of Kind whose fields are the "name=value" texts of Fields in key order.
    static void EncodeNamedInto(QByteArray &Out, const QString &Kind, const QMap<QString, QString> &Fields);
    // A record whose fields are given as bytes: UTF-8 texts, or Latin-1 where Latin1 is set (each
    // byte one character, as QString::fromLatin1 reads it). The bytes of EncodeInto of that record.
    struct ByteField {
        QByteArrayView Bytes;
        bool Latin1 = false;
    };
    static void EncodeBytesInto(QByteArray &Out, QByteArrayView Kind, std::span<const ByteField> Fields);
    // The same record written piece by piece, for records made without their fields in between:
    // BeginRecord (its start in Out), a field per AppendBytes or AppendText, EndRecord(Out, start).
    // Bytes that need no escape (digits, "=") may be added to the last field straight into Out.
    static qsizetype BeginRecord(QByteArray &Out, QByteArrayView Kind);
    static void AppendBytes(QByteArray &Out, QByteArrayView Bytes, bool Latin1 = false);
    // Latin-1 bytes that are mostly blanks (DBF records) as a field, each run of 3 to 255 blanks
    // written as the byte 0x01 and its length, a 0x01 as 0x01 0x01. Given the length of the
    // records, from the second record on each run of 3 to 255 bytes equal to those one record
    // before is written as the byte 0x02 and its length, a 0x02 as 0x02 0x02. UnpackBytes, given the
    // same record length, gives the bytes back from the field's text as read (nullopt when it is
    // not such a field).
    static void AppendPackedBytes(QByteArray &Out, QByteArrayView Bytes, qsizetype RecordLength = 0);
    static std::optional<std::string> UnpackBytes(const QString &Field, qsizetype RecordLength = 0);
    static void AppendText(QByteArray &Out, const QString &Text);
    static void EndRecord(QByteArray &Out, qsizetype Start);

    // Helpers over a journal's records.
    // The last value recorded under Name ("value" records of name and text); empty when none.
    static QMap<QString, QString> Values(const std::vector<Record> &Records);
    // True when Step has a done record.
    static bool StepDone(const std::vector<Record> &Records, const QString &Step);

private:
    // The whole records of Bytes (read from Path) into C, a line per record left out.
    static void parseRecords(const QByteArray &Bytes, const QString &Path, Contents &C);
    bool syncFolder(const QString &Path, QString *Error) const;
    // Name: the file name the journal got there.
    bool moveTo(int Number, const QString &Sub, QString *Error, QString *Name = nullptr);
    bool openFile(int Number, bool CutTornTail, QString *Error);

    QString m_folder;
    int m_fd = -1;
    int m_number = 0;
    // The open journal's length: where the next record goes.
    qint64 m_size = -1;
    // The highest number in "done" and "bad" as this journal last saw it (-1: not looked yet);
    // kept up to date by its own moves, so that a new number needs no listing of the finished.
    mutable int m_finishedHighest = -1;
};

} // namespace norvik
