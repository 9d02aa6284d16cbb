#pragma once

#include "till/sale/values/SaleDataSource.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace norvik {

class SaleModules;
class TIni;
class TPosClerk;
class TPosMoney;
class TSell;
class TillClock;
class TillUi;
struct SaleState;

// A sale charged to a hotel guest's room. The hotel system (POSSETUP ROOMCHTYPE: "OZWIZ",
// "MILLENIUM" or "HIRUM") keeps its guest and charge files in the folder ROOMCHGPTH:
//   OZWIZ      Guest.DBF (NAME, ROOM, ACCOUNTNO)   one GuestChg.DBF record per sale
//   MILLENIUM  MILLGUES.DBF (NAME, ROOM, FOLIO)   one Charges.dat line per sale (the file must exist)
//   HIRUM      Guest.dat ("room,name,...")        one Charges.dat line per department or group
// Guest entries are "name TAB room TAB key" (key: the DBF record number, or the running number of
// the HIRUM guest line), sorted case-blind. Charge files are CP1252 with CR LF; a sale's lines are
// appended in one write under an OFD lock, so tills posting at once never split a line. Amounts go
// with the sign the sale gives them (a refund is already negative). A training clerk writes
// nothing. Every failure is shown through the hub's events and leaves the room tender at 0 with
// nothing written; no exception leaves PostRoomCharge. Main thread only.
class TRoomCharges {
public:
    enum class TSystem { Unknown, Ozwiz, Millenium, Hirum };
    // The categories of OZWIZ and MILLENIUM, by index.
    static const QStringList Categories;

    // TermId: the terminal id at posting time. Every object outlives this one.
    TRoomCharges(SaleDataSource Data, TIni &Ini, TPosMoney &Money, TSell &Sale, TPosClerk &Clerk,
                 SaleState &State, TillUi &Ui, TillClock &Clock, std::function<QString()> TermId);

    // Over the sale engine's objects, with the terminal id of its paths.
    static TRoomCharges Of(SaleModules &Sale);

    // The guest entries of the store's hotel system, after the checks of the folder, the system
    // and (MILLENIUM) the charge file; nullopt once the refusal is shown.
    std::optional<QStringList> Guests();
    TSystem System() const { return m_system; }

    // The clerk's choice: from Entries, the picked entry and the category index (-1 for HIRUM);
    // false when cancelled.
    using TSelect = std::function<bool(TSystem System, const QStringList &Entries, QString &Entry, int &Category)>;
    // "Pay using Room Charge": the guests, Select, the posting; true when the sale is a room charge
    // ("RCH", the room tender holding the amount due).
    bool PostRoomCharge(const TSelect &Select);

    // One entry's fields.
    struct TGuest {
        QString Name;
        QString Room;
        int Key = 0;
    };
    static TGuest ParseEntry(const QString &Entry);
    // Text for a HIRUM field ("," and control bytes as blanks) and a quoted MILLENIUM field.
    static QString HirumField(const QString &Text);
    static QString MilleniumField(const QString &Text);
    // Appends Bytes to the text file Path in one write under its OFD lock, first ending a last line
    // that lacks its LF; Create makes a missing file. Throws std::runtime_error naming the file.
    static void AppendLines(const QString &Path, const QByteArray &Bytes, bool Create);

private:
    bool readSetup();
    QStringList dbfGuests(const QString &File);
    QStringList hirumGuests();
    void post(const TGuest &Guest, int Category);
    bool postOzwiz(const TGuest &Guest, int Category);
    void postMillenium(const TGuest &Guest, int Category);
    void postHirum();
    QString path(const QString &Name) const;

    SaleDataSource m_data;
    TIni &m_ini;
    TPosMoney &m_money;
    TSell &m_sale;
    TPosClerk &m_clerk;
    SaleState &m_state;
    TillUi &m_ui;
    TillClock &m_clock;
    std::function<QString()> m_termId;
    TSystem m_system = TSystem::Unknown;
    QString m_folder;
    QDateTime m_now;
};

} // namespace norvik
