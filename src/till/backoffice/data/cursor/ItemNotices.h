#pragma once

#include <QString>
#include <QStringList>

namespace norvik {

class TDM;
class TStore;
class TillServer;

// The till's notices to the server that an item changed ("STORE¦<store>¦PLU¦ONE¦<number>"), so that
// it reloads the item into its item database and pushes it to every till's item cache. The server
// reloads only items it is told of, so a notice that fails is logged and its number kept in a
// pending list; the pending numbers go first, as one "STORE¦<store>¦PLU¦MANY" block (DATA, one
// number a line, ¦DATA), before the next notice and at Flush. A failed block keeps them all.
//
// Attach routes the data module's item notices (post and delete of the item-editing table) through
// this object until Detach (or its end). One per till, outliving nothing of the data module it
// serves; main thread.
class ItemNotices {
public:
    ItemNotices(TDM &DM, TStore &Store, TillServer &Server);
    ~ItemNotices();
    ItemNotices(const ItemNotices &) = delete;
    ItemNotices &operator=(const ItemNotices &) = delete;

    // The data module's notices go through Send from now on (until this object goes).
    void Attach();
    // The data module's notices go straight to the server again.
    void Detach();

    // Sends the pending block, then the notice for Number (trimmed); false when either failed (the
    // number is then pending). Caller names the sender in the log line.
    bool Send(const QString &Number, const QString &Caller);
    // Sends the pending block; true when nothing is pending afterwards.
    bool Flush();
    const QStringList &Pending() const { return m_pending; }
    // Numbers (trimmed) joining the pending list, sent with the next notice or Flush.
    void Keep(const QStringList &Numbers);

    static constexpr const char *PendingText =
        "Changes to %1 items could not be sent to the server. They will be sent with the next item change.";
    static constexpr const char *PendingCaption = "Server not reachable";

private:
    void keep(const QString &Number);

    TDM &m_dm;
    TStore &m_store;
    TillServer &m_server;
    QStringList m_pending;
    bool m_attached = false;
};

} // namespace norvik
