#pragma once

#include "till/foundation/base/DbfDataSet.h"
#include "till/foundation/base/KavTypes.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace norvik {

class ItemNotices;
class TDM;
class TStore;
class TTableCursor;
class TillUi;

// The store's offers without windows: offer rules of offers.dbf (eight types, each naming one or
// two offer groups) and the offer groups of OFF_NAME.DBF, whose members are the items whose MIXMATCH
// holds the group id. The data module's offer and group views show only this store's rows.
//
// The offers are walked by the caller's TTableCursor (a setup page's, bound to its navigator); the
// groups and the item table by cursors of this object. The item table is a dataset of its own on
// the store's item file in number order (PLNML<store>), with no standing filter: the item-editing
// view's "#" filter and index and the sale engine's view are never touched. Each item condition is
// a predicate for one walk; typed text is compared literally.
//
// Membership is written to the item table at once (row lock per item, as TTableCursor posts) and
// every changed item number is collected; Close hands them to the till's ItemNotices, which sends
// them as one "STORE¦<store>¦PLU¦MANY" block or keeps them pending for the next item notice (the
// box PendingText then says so). Deleting an offer empties no item by itself: a group is emptied
// only when the person agrees that it is no longer used.
//
// Names obey StoredText. Refusals show their box and answer false; a value a field cannot take
// throws ConversionError (nothing written). Main thread.
class TOfferEdit {
public:
    struct Parts {
        TDM &DM;
        TStore &Store;
        TillUi &Ui;
        ItemNotices &Notices;
        // The sale engine's offers read again (may be empty).
        std::function<void()> ReloadOffers;
        // Every shopper's offer counter scaled by the factor (may be empty).
        std::function<void(double Factor)> AdjustOfferCounts;
        // Random positions 0…35 for a new group id; empty: a seeded generator.
        std::function<int()> RandomPosition;
    };
    enum class Match { StartsWith, Contains, EndsWith };
    struct ItemRow {
        QString Number;  // right-justified to 16
        QString Caption;
        bool Selected = false;
    };

    TOfferEdit(Parts P, TTableCursor &Offers);
    ~TOfferEdit();
    TOfferEdit(const TOfferEdit &) = delete;
    TOfferEdit &operator=(const TOfferEdit &) = delete;

    // Opens the offer and group tables on this store's rows, the changed list empty.
    void Show();
    // Posts a pending offer change, reloads the sale engine's offers, closes the tables and hands the
    // changed item numbers to the notices (a box when they could not be sent).
    void Close();
    bool Active() const;

    // Type box texts by TYPE, and how many groups each type names.
    static QString TypeName(int Type);
    static int GroupCount(int Type);

    bool Locate(const QString &Name);
    QString Field(const QString &Name) const;
    void SetField(const QString &Name, const QString &Value);
    // Posts the offer; for the frequent-shopper offer a changed AFTER may rescale the shoppers'
    // offer counters after the question. False after a lock box.
    bool Post();
    // The type box: TYPE set, the fields the type does not use zeroed and posted (types 0-3).
    bool SetType(int Type);
    // Name prompt, then a new offer of this store on every day, posted; false when nothing added.
    bool AddOffer();
    // The question, the delete, then for each of its groups no other offer uses the question to
    // empty and delete that group. False when nothing was deleted.
    bool DeleteOffer();
    void AllDays();
    // The current offer is the one the shoppers' offer counters follow ([Store] FSOfferID).
    bool IsFSOffer() const;
    static constexpr const char *FSLabelText = "This offer is selected for Frequent Shopper";

    // "MIXID=OFFERNAME" of this store's groups, trimmed.
    QStringList Groups() const;
    // The group shown on the items page; the list rebuilt from its members. False: no such group.
    bool ChooseGroup(const QString &Id);
    QString CurrentGroup() const { return m_group; }
    bool NewGroup();
    bool RenameGroup();

    const std::vector<ItemRow> &Items() const { return m_rows; }
    // "Skip PLU items belonging to another PLU offer Group" (default on).
    void SetSkip(bool On) { m_skip = On; }
    // Items joining the current group; the count of rows added to the list.
    int AddByDepartment(const QString &Number);
    int AddByGroup(const QString &Number);
    int AddByDescription(Match How, const QString &Text);
    int AddByNumber(Match How, const QString &Text);
    void SelectAll();
    // "Sort by PLU Number" / "Sort by Caption": ascending, byte order, equal rows kept in order.
    void SortItems(bool ByNumber);
    void Select(int Row, bool On);
    // The selected rows leave the group (question when more than one); when the list is then
    // empty, the question to delete the group. False when nothing was removed.
    bool RemoveSelected();
    const QStringList &Changed() const { return m_changed; }

    // The walks over the item table (adding, removing, emptying a group): a step at the start and
    // every 50 records (position the records walked of the table's), then the hide. Unset: none.
    TShowProgressEvent OnShowProgress;
    TNotifyEvent OnHideProgress;

    // The first free id from positions P and Q (0…35), never empty.
    static QString NewOfferGroupId(int P, int Q, const QStringList &Taken);
    static constexpr const char *GroupAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ123456789_";

private:
    // Walks Recs, calling Visit for each, with the progress steps and the hide.
    template <class Visit> void walk(const std::vector<std::uint32_t> &Recs, Visit &&Visit_);
    using RowTest = std::function<bool(const std::function<QString(const QString &)> &Row)>;
    void openItems();
    void closeItems();
    int addItems(const RowTest &Test, bool Clear);
    bool setMixMatch(std::uint32_t RecNo, const QString &Id);
    void noteChanged(const QString &Number);
    bool groupNoLongerUsed(const QString &Id);
    bool deleteGroupRow(const QString &Id);
    QString groupName(const QString &Id) const;
    bool locateGroup(const QString &Id);
    int randomPosition();

    Parts m_p;
    TTableCursor &m_offers;
    std::unique_ptr<TTableCursor> m_groups;
    TDbfDataSet m_itemSet;
    std::unique_ptr<TTableCursor> m_items;
    QString m_group;
    std::vector<ItemRow> m_rows;
    QStringList m_changed;
    bool m_skip = true;
    std::mt19937 m_random;
};

} // namespace norvik
