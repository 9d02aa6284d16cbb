/*
 * Loads a frequent shopper's account and club record and, after a sale, moves offer progress,
 * dollars and the purchase log. Each operation branches on IsLocal: local mode works on the DBF
 * tables through ShopperRules, the other mode sends text requests over the shopper link. Both ways
 * of loading end in LoadFromTables, which replaces the whole shopper state. Updates that change
 * the balance read the account again afterwards, so later steps and the receipt see the new
 * figures. Expected failures travel as SilentAbort, which UpdateAfterSale turns into a log entry
 * and false.
 */
#include "KavShopper.h"

#include "till/sale/journal/BookingWriter.h"
#include "core/base/Cp1252.h"
#include "core/base/Exceptions.h"
#include "core/LockRetry.h"
#include "dbf/DbfTable.h"
#include "till/sale/items/KavMain.h"
#include "till/sale/items/KavOffers.h"
#include "till/sale/values/KavSellItem.h"
#include "KavShopUpdate.h"
#include "till/sale/values/PosMoney.h"
#include "till/sale/journal/SaleFinalise.h"
#include "schema/FieldValues.h"
#include "shopper/ShopperRules.h"
#include "till/foundation/base/ChatWire.h"
#include "till/foundation/base/DMR.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/PosChat.h"
#include "till/foundation/SaleServices.h"
#include "till/foundation/base/SaleState.h"
#include "till/foundation/base/TillClock.h"
#include "till/foundation/base/TillPaths.h"
#include "till/foundation/TillServer.h"
#include "till/foundation/base/TillUi.h"

#include <QFile>
#include <QHash>

namespace norvik {


namespace {

const QByteArray ShopBar("\xA6");
const QString RemovedText =
    QStringLiteral("A frequent shopper that was previously used, has been removed from the server.");

QByteArray wire(const QString &text)
{
    return Cp1252::fromUnicode(text);
}

// Latin-1 is enough here because the callers pass only formatted numbers.
QString text(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes);
}

Currency currencyOf(const TShopperRow &row, const char *field)
{
    Currency value;
    // A missing, blank or unreadable field counts as zero, so a partly filled row still loads.
    return Currency::tryParse(row.value(QLatin1String(field)).trimmed().toStdString(), value) ? value : Currency();
}

int integerOf(const TShopperRow &row, const char *field)
{
    const Currency value = currencyOf(row, field);
    // The division cuts the decimals off towards zero: 12.90 has raw 129000 and gives 12.
    return int(value.raw() / Currency::Scale);
}

// Every field of the current row as text, blanks at the end dropped.
TShopperRow rowOf(const dbf::DbfTable &table)
{
    TShopperRow row;
    for (size_t i = 0; i < table.fields().size(); ++i) {
        QByteArray text = QByteArray::fromStdString(table.text(int(i)));
        while (text.endsWith(' '))
            text.chop(1);
        // The final trim also drops blanks at the front, so codes taken from a row compare equal
        // to trimmed input.
        row.insert(QString::fromStdString(table.fields()[i].name), Cp1252::toUnicode(text).trimmed());
    }
    return row;
}

// An account or club code that an xBase literal in double quotes cannot carry.
bool unquotable(const QString &text)
{
    return text.contains(u'"') || text.contains(QChar(0xA6)) || text.contains(u'\r') || text.contains(u'\n');
}

// The value (text after the first broken bar) of the first reply line that begins with word.
QByteArray replyValue(const QList<QByteArray> &reply, const QByteArray &word)
{
    for (const QByteArray &line : reply) {
        // The word is matched as a prefix, and the first match ends the search: "REWARD¦5.00"
        // gives "5.00". A missing line and a line without a bar both give an empty value, so
        // callers cannot tell them apart.
        if (line.startsWith(word)) {
            const qsizetype bar = line.indexOf('\xA6');
            return bar < 0 ? QByteArray() : line.mid(bar + 1).trimmed();
        }
    }
    return {};
}

// Runs a rule of the shopper tables; a shopper not found or a refused lock is a silent abort.
template <class F> auto localRule(F &&rule)
{
    try {
        return rule();
    } catch (const shopper::ShopperError &e) {
        // A bad value keeps its own type and passes through the SilentAbort handlers; the other
        // kinds are turned into the same abort that a failed link request gives, so callers handle
        // both modes alike.
        if (e.kind() == shopper::ShopperError::BadValue)
            throw;
        throw SilentAbort(e.what());
    }
}

// The hub's shopper link: requests with the time-out value 5.
class ChatLink : public TShopperLink {
public:
    // The chat is borrowed and may be null, which Connected reports as not connected. SendQuery
    // uses the pointer unchecked, so Connected has to be asked first, as request does.
    explicit ChatLink(TPosChat *chat) : m_chat(chat) {}
    bool Connected() override { return m_chat && m_chat->Connected(); }
    bool SendQuery(const QList<QByteArray> &Lines, QList<QByteArray> &Reply) override
    {
        TRxTx rx;
        rx.RequestLines = Lines;
        const bool ok = m_chat->SendQuery(rx, 5);
        // The reply lines are handed over even when the query failed; the return value decides
        // whether they count.
        Reply = rx.ReplyLines;
        return ok;
    }

private:
    TPosChat *m_chat;
};

} // namespace

void ConnectShopper(SaleFinaliser &Finaliser, TPosShopper &Shopper)
{
    // The hooks keep this bare pointer, so Shopper has to outlive every call the finaliser makes
    // through them.
    TPosShopper *s = &Shopper;
    Finaliser.Shopper = [s] {
        return SaleFinaliser::ShopperInfo{s->TrimmedAccount, s->CLUB, s->ClubRecNo, s->CLUBDESC,
                                          s->money().Amount(TenderCatalogue::Get("SHOPPER"))};
    };
    Finaliser.NextPurchaseNo = [s] { return s->NextPurchaseNo(); };
    Finaliser.UpdateShopper = [s](Currency Amount) { s->UpdateAfterSale(Amount); };
    Finaliser.DepositAccount = [s] { return s->TrimmedAccount; };
    // A resume credits the journal's shopper; the one selected on screen is selected again after.
    Finaliser.AddDeposit = [s](const QString &Account, Currency Amount) {
        // A copy is needed because SetAccount overwrites Account. When the deposit belongs to the
        // shopper already selected, no switch is made and AddDeposit alone reads the record again.
        const QString selected = s->Account;
        const bool other = s->TrimmedAccount != Account.trimmed();
        if (other)
            s->SetAccount(Account);
        try {
            s->AddDeposit(Amount);
        } catch (...) {
            // The selection is put back on failure too; otherwise the sale on screen would go on
            // with the journal's shopper.
            if (other)
                s->SetAccount(selected);
            throw;
        }
        if (other)
            s->SetAccount(selected);
    };
    Finaliser.DepositLogged = [s](const QString &Account, const QString &Docket) {
        return s->HasDeposit(Account, Docket);
    };
}

QByteArray ShopperAmountText(Currency Value)
{
    const bool negative = Value < Currency();
    // The sign is written apart from the digits: -5 gives "-" and "5.00".
    return QByteArray(negative ? "-" : "") + QByteArray::fromStdString((negative ? -Value : Value).toFixed(2));
}

namespace {
// Turns an unset pointer into an assertion failure that names the missing part, instead of a null
// access later on. The second form does the same for an empty std::function, so a hook can be
// called directly on the result.
template <class T> T &wired(T *object, const char *what)
{
    if (!object)
        throw AssertionFailure("Client\\PosBPL\\KavShopper", std::string("TPosShopper used without ") + what);
    return *object;
}
template <class F> const F &wired(const F &hook, const char *what)
{
    if (!hook)
        throw AssertionFailure("Client\\PosBPL\\KavShopper", std::string("TPosShopper used without ") + what);
    return hook;
}
} // namespace

const SaleServices &TPosShopper::services() const { return wired(Services, "the services"); }

TPosMoney &TPosShopper::money() const
{
    return wired(Money, "the tender totals");
}

TSell &TPosShopper::sell() const
{
    return wired(Sell, "a sale");
}

TPosOffer *TPosShopper::offers() const
{
    // May be null, unlike the other parts; callers test it before use.
    return Offers;
}

bool TPosShopper::IsLocal()
{
    return wired(Local, "the local-mode setting")();
}

QString TPosShopper::dataFolder() const { return services().Paths.DataPath; }

QDate TPosShopper::today() const { return services().Clock.Now().date(); }

QString TPosShopper::docket() const { return services().State.GetDocketNo().trimmed(); }

QString TPosShopper::storeId()
{
    return wired(StoreId, "the store id")();
}

shopper::ShopperRules TPosShopper::localRules()
{
    // A new rules object is built for each call. Its date hook captures this shopper, so the
    // object must not be kept longer than the shopper.
    shopper::ShopperRules rules(dataFolder(), LockRetry::Till);
    rules.setToday([this] {
        const QDate day = today();
        dbf::DbfDate date;
        date.year = day.year();
        date.month = day.month();
        date.day = day.day();
        date.empty = false;
        return date;
    });
    TDM *dm = Data.DataModule();
    // Without a data module the rules are returned with no log writer set here.
    if (!dm)
        return rules;
    rules.setLogWriter([dm](const std::vector<shopper::LogRow> &rows) {
        using Field = BookingWriter;
        TDbfDataSet &log = dm->tTrackLog;
        // The log is closed again only if it was opened here, on the normal path and on an
        // exception, so a caller that already had it open keeps it open.
        const bool opened = !log.Active();
        if (opened)
            log.Open();
        BookingWriter writer(*dm);
        try {
            for (const shopper::LogRow &row : rows) {
                const QString account = Cp1252::toUnicode(row.account);
                writer.Docket = Cp1252::toUnicode(row.docket);
                writer.AppendRow(log, account,
                                 {Field::Text(QStringLiteral("ACCOUNTNUM"), account),
                                  Field::Text(QStringLiteral("SALEDATE"),
                                              fields::dateText(fields::toQDate(row.saleDate))),
                                  Field::Text(QStringLiteral("DOCKET"), writer.Docket),
                                  Field::Text(QStringLiteral("PRODCODE"), Cp1252::toUnicode(row.prodCode)),
                                  Field::Text(QStringLiteral("GROUP"), QString::number(row.group)),
                                  Field::Text(QStringLiteral("DESCRIPTIO"), Cp1252::toUnicode(row.description)),
                                  Field::Money(QStringLiteral("AMOUNT"), row.amount),
                                  Field::Money(QStringLiteral("QTY"), row.qty)});
            }
        } catch (...) {
            if (opened)
                log.Close();
            throw;
        }
        if (opened)
            log.Close();
    });
    return rules;
}

bool TPosShopper::LinkConnected()
{
    // A Link that was set takes precedence over the till server's own link; request chooses in the
    // same way.
    if (Link)
        return Link->Connected();
    ChatLink chat(services().Server.ShopperLink());
    return chat.Connected();
}

QList<QByteArray> TPosShopper::request(const QList<QByteArray> &Lines)
{
    QList<QByteArray> reply;
    // A refused command is caught before the link is touched, so nothing of it is sent.
    if (Lines.contains(QByteArray(RefusedCommand)))
        throw SilentAbort("a request field holds a separator or a line break");
    // With Link set the chat is built on null and never used, so the server's link is not fetched.
    // The reference below points at a local object and is valid only within this call.
    ChatLink chat(Link ? nullptr : services().Server.ShopperLink());
    TShopperLink &link = Link ? *Link : chat;
    if (!link.Connected())
        throw SilentAbort("the shopper link is not connected");
    if (!link.SendQuery(Lines, reply))
        throw SilentAbort("the shopper server did not answer " + Lines.value(0).toStdString());
    return reply;
}

void TPosShopper::LoadFromTables(const QString &NewAccount, const std::optional<TShopperRow> &Tracker,
                                 const std::optional<TShopperRow> &Club)
{
    // Everything of the previous shopper is cleared first, so an early return leaves no old
    // discount or club behind. Account must not be cleared here: SetAccount(Account) passes the
    // member itself as NewAccount, and its text would be lost. Bonus is left alone because
    // UpdateDollars sets it before reloading and the receipt prints it afterwards.
    Name = MESSAGE = ADDR1 = ADDR2 = CITY = DELIVERY = CLUB = CLUBDESC = PHONE = QString();
    DOLLAVAIL = DISC = CLUBDOLL = TTL_PU_AMT = Currency();
    LST_PU_NUM = ClubRecNo = PRICELEVEL = CLUBPTS = CLUBREWRD = OFFRITEM = 0;
    MESSAGES = {};
    // Account keeps its outer blanks and TrimmedAccount does not: " 123 " is stored as " 123 " and
    // "123". Both are limited to 16 characters.
    Account = NewAccount.left(16);
    TrimmedAccount = NewAccount.trimmed().left(16);
    // An account without a tracker row stays selected with empty details, because Selected looks
    // only at TrimmedAccount.
    if (TrimmedAccount.isEmpty() || !Tracker)
        return;
    const TShopperRow &t = *Tracker;
    const QString surname = t.value(QStringLiteral("SURNAME"));
    const QString first = t.value(QStringLiteral("FIRSTNAME"));
    // The comma appears only when both parts exist: "Smith" and "Ann" give "Smith, Ann", while
    // "Smith" alone stays "Smith". The result is cut to 50 characters.
    Name = (surname.isEmpty() || first.isEmpty() ? surname + first : surname + QStringLiteral(", ") + first).left(50);
    MESSAGE = t.value(QStringLiteral("MESSAGE"));
    ADDR1 = t.value(QStringLiteral("ADDR1"));
    ADDR2 = t.value(QStringLiteral("ADDR2"));
    CITY = t.value(QStringLiteral("CITY"));
    DELIVERY = t.value(QStringLiteral("DELIVERY"));
    DOLLAVAIL = currencyOf(t, "DOLLAVAIL");
    LST_PU_NUM = integerOf(t, "LST_PU_NUM");
    PHONE = t.value(QStringLiteral("PHONE"));
    TTL_PU_AMT = currencyOf(t, "TTL_PU_AMT");
    OFFRITEM = integerOf(t, "OFFRITEM");
    if (TPosOffer *o = offers())
        o->AddFSOfferItems(OFFRITEM);
    CLUB = t.value(QStringLiteral("CLUB"));
    // The club code is kept even when its row was not found; discount, price level and bonus terms
    // then stay zero.
    if (!Club)
        return;
    const TShopperRow &c = *Club;
    ClubRecNo = integerOf(c, "RECNO");
    CLUBDESC = c.value(QStringLiteral("CLUBDESC"));
    DISC = currencyOf(c, "DISC");
    PRICELEVEL = integerOf(c, "PRICELEVEL");
    CLUBPTS = integerOf(c, "CLUBPTS");
    CLUBREWRD = integerOf(c, "CLUBREWRD");
    CLUBDOLL = currencyOf(c, "CLUBDOLL");
    for (int i = 0; i < 5; ++i)
        MESSAGES[size_t(i)] = c.value(QStringLiteral("MESSAGE%1").arg(i + 1));
}

void TPosShopper::SetAccount(const QString &NewAccount)
{
    if (IsLocal())
        LoadLocal(NewAccount);
    else
        LoadRemote(NewAccount);
}

void TPosShopper::Reselect(TPosOffer &)
{
    // The argument is not used; the reload passes the offer count to the Offers member through
    // LoadFromTables.
    SetAccount(Account);
}

void TPosShopper::LoadLocal(const QString &NewAccount)
{
    const QString wanted = NewAccount.trimmed();
    if (wanted.isEmpty()) {
        LoadFromTables(NewAccount, std::nullopt, std::nullopt);
        return;
    }
    const shopper::ShopperRules rules = localRules();
    std::optional<TShopperRow> tracker, club;
    {
        dbf::DbfTable t;
        t.open(QFile::encodeName(rules.tablePath(QStringLiteral("TRACKER.DBF"))).toStdString(),
               dbf::DbfTable::OpenMode::ReadOnly);
        for (t.goTop(); !t.eof(); t.skip()) {
            // The first matching row wins. Letter case matters here, whereas the remote filter
            // compares in upper case.
            if (Cp1252::toUnicode(QByteArray::fromStdString(t.text("ACCOUNTNUM"))).trimmed() == wanted) {
                tracker = rowOf(t);
                break;
            }
        }
    }
    if (!tracker) {
        // An unknown account clears the selection completely by passing an empty account, not the
        // one that was typed.
        LoadFromTables(QString(), std::nullopt, std::nullopt);
        return;
    }
    const QString code = tracker->value(QStringLiteral("CLUB"));
    if (!code.isEmpty()) {
        dbf::DbfTable c;
        c.open(QFile::encodeName(rules.tablePath(QStringLiteral("CLUB.DBF"))).toStdString(),
               dbf::DbfTable::OpenMode::ReadOnly);
        for (c.goTop(); !c.eof(); c.skip()) {
            if (Cp1252::toUnicode(QByteArray::fromStdString(c.text("CLUB"))).trimmed() == code) {
                club = rowOf(c);
                // The record number is not a field of the row, so it is added under the name that
                // LoadFromTables reads into ClubRecNo.
                club->insert(QStringLiteral("RECNO"), QString::number(c.recNo()));
                break;
            }
        }
    }
    LoadFromTables(NewAccount, tracker, club);
}

QList<TShopperRow> TPosShopper::readRows(const QList<QByteArray> &Reply, bool Club)
{
    TDMR *copies = Data.ShopperData();
    TDM *dm = Data.DataModule();
    if (!copies || !dm)
        throw SilentAbort("no copies of the shopper tables");
    // The reply is loaded into the local copy of the table and read back from there, so remote
    // rows pass through the same rowOf as local ones.
    TDbfDataSet &table = Club ? copies->tClub : copies->tTracker;
    TRxTx rx;
    rx.ReplyLines = Reply;
    if (!dm->LoadDataReply(rx, table))
        throw SilentAbort("the shopper server's rows could not be read");
    QList<TShopperRow> rows;
    try {
        if (!table.Active())
            table.Open();
        for (table.First(); !table.Eof(); table.Next())
            rows << rowOf(table.Table().table());
    } catch (...) {
        // Closed on both ways out, so the copy does not stay open between reads.
        table.Close();
        throw;
    }
    table.Close();
    return rows;
}

void TPosShopper::LoadRemote(const QString &NewAccount)
{
    const QString wanted = NewAccount.trimmed();
    if (wanted.isEmpty()) {
        LoadFromTables(NewAccount, std::nullopt, std::nullopt);
        return;
    }
    // The account goes into a quoted literal in the filter, so a quote inside it would end the
    // literal early. Such an account is logged and leaves no shopper selected.
    if (unquotable(wanted)) {
        services().Ui.BugTrack(
            QStringLiteral("TPosShopper.SetAccount - account %1 cannot be sent; no shopper").arg(wanted));
        LoadFromTables(QString(), std::nullopt, std::nullopt);
        return;
    }
    // True when the current shopper is read again, as after an update. If that read fails, the
    // loaded record is kept instead of being emptied.
    const bool reread = wanted == TrimmedAccount;
    QList<TShopperRow> trackers;
    try {
        // Both sides are compared in upper case: "ab12" is sent as "AB12"=UPPER(ACCOUNTNUM).
        trackers = readRows(request({"DBF" + ShopBar + "READ" + ShopBar + "TRACKER",
                                     "filter=(\"" + wire(wanted.toUpper()) + "\"=UPPER(ACCOUNTNUM))"}),
                            false);
    } catch (const SilentAbort &e) {
        if (reread) {
            services().Ui.BugTrack(QStringLiteral("TPosShopper.SetAccount - %1 not read again, kept: %2")
                                       .arg(wanted, QString::fromStdString(e.what())));
            return;
        }
        // For a newly entered account a failed read keeps the account selected without details.
        // Only a reply without rows, handled below, means that the shopper is gone.
        LoadFromTables(NewAccount, std::nullopt, std::nullopt);
        return;
    }
    if (trackers.isEmpty()) {
        services().Ui.MessageOk(RemovedText, QStringLiteral("Sorry"));
        LoadFromTables(QString(), std::nullopt, std::nullopt);
        return;
    }
    std::optional<TShopperRow> club;
    const QString code = trackers.first().value(QStringLiteral("CLUB"));
    if (!code.isEmpty() && !unquotable(code)) {
        try {
            const QList<TShopperRow> clubs =
                readRows(request({"DBF" + ShopBar + "READ" + ShopBar + "CLUB", "RECNO=1",
                                  "filter=(\"" + wire(code.toUpper()) + "\"=UPPER(CLUB))"}),
                         true);
            if (!clubs.isEmpty())
                club = clubs.first();
        } catch (const SilentAbort &) {
        }
    }
    LoadFromTables(NewAccount, trackers.first(), club);
}

int TPosShopper::NextPurchaseNo()
{
    if (IsLocal()) {
        shopper::ShopperRules rules = localRules();
        return int(localRule([&] { return rules.nextPurchaseNo(wire(TrimmedAccount)); }));
    }
    // A reply line "SEQ¦17" gives 17. An empty value aborts, while text that is not a number
    // becomes 0 through toInt.
    const QByteArray value = replyValue(request({commandBytes({"SHOPPER", "SEQ", TrimmedAccount})}), "SEQ");
    if (value.isEmpty())
        throw SilentAbort("no purchase number from the shopper server");
    return value.toInt();
}

bool TPosShopper::AddDeposit(Currency Amount)
{
    if (IsLocal()) {
        shopper::ShopperRules rules = localRules();
        localRule([&] { return rules.addDeposit(wire(TrimmedAccount), Amount, wire(docket())); });
    } else {
        // The three amounts stand in the same order as in UpdateDollars: sale amount, tendered
        // dollars, total. A deposit is sent as a negative tender, so 20.00 goes out as "0",
        // "-20.00", "0".
        request({commandBytes({"SHOPPER", "DOLLARS", TrimmedAccount, "0", text(ShopperAmountText(-Amount)), "0",
                                storeId() + docket()})});
    }
    // Reads the record again so that DOLLAVAIL can show the credit. The result is true whenever
    // this point is reached, since failures leave by exception.
    SetAccount(Account);
    return true;
}

std::optional<bool> TPosShopper::HasDeposit(const QString &Of, const QString &Docket)
{
    if (!IsLocal())
        return std::nullopt;
    const QString path = localRules().tablePath(QStringLiteral("TRACKLOG.DBF"));
    dbf::DbfTable log;
    log.open(QFile::encodeName(path).toStdString(), dbf::DbfTable::OpenMode::ReadOnly);
    // The account is compared without regard to case, the docket exactly.
    const QByteArray account = wire(Of.trimmed()).toUpper();
    const QByteArray docket = wire(Docket.trimmed());
    for (log.goTop(); !log.eof(); log.skip()) {
        const auto field = [&log](const char *Column) {
            return QByteArray::fromStdString(std::string(log.text(Column))).trimmed();
        };
        if (field("PRODCODE") == "DEPOSIT" && field("DOCKET") == docket && field("ACCOUNTNUM").toUpper() == account) {
            // The log is closed before the pending credit is finished, so this read handle is not
            // held open meanwhile.
            log.close();
            // A credit cut off after its log row is completed now.
            localRules().finishPending(wire(Of.trimmed()));
            return true;
        }
    }
    return false;
}

void TPosShopper::UpdateOfferItems()
{
    // Only the difference from the stored count is passed on: 7 counted against 5 stored gives +2,
    // and 3 against 5 gives -2. Without offers the count is 0.
    const int change = (offers() ? offers()->GetFSOfferCount() : 0) - OFFRITEM;
    if (IsLocal()) {
        shopper::ShopperRules rules = localRules();
        localRule([&] {
            rules.offerSingle(wire(TrimmedAccount), change);
            return 0;
        });
        // Local mode does not reload here, so OFFRITEM keeps its old value until the next
        // SetAccount; a second call before that would apply the same change again. In
        // UpdateAfterSale the reload in UpdateDollars follows.
        return;
    }
    request({commandBytes({"SHOPPER", "OFFER", "SINGLE", TrimmedAccount, QString::number(change)})});
    SetAccount(Account);
}

bool TPosShopper::UpdateDollars(Currency Amount)
{
    // Cleared before any work, so a failed update cannot leave the bonus of an earlier sale for
    // the receipt.
    Bonus = Currency();
    const Currency tendered = money().Amount(TenderCatalogue::Get("SHOPPER"));
    bool bonus = false;
    if (IsLocal()) {
        shopper::ShopperRules rules = localRules();
        // Local mode needs the club terms loaded with the shopper; the remote request carries only
        // the account and the amounts.
        const shopper::ClubRules club{CLUBPTS, CLUBREWRD, CLUBDOLL};
        const shopper::DollarsOutcome out = localRule([&] {
            return rules.updateDollars(wire(TrimmedAccount), club, Amount, tendered, money().GetRoundedTotal(),
                                       wire(docket()));
        });
        Bonus = out.reward;
        bonus = out.bonus;
    } else {
        const QList<QByteArray> reply =
            request({commandBytes({"SHOPPER", "DOLLARS", TrimmedAccount, text(ShopperAmountText(Amount)),
                                    text(ShopperAmountText(tendered)),
                                    text(ShopperAmountText(money().GetRoundedTotal()))})});
        // Only the exact text TRUE grants a bonus. A missing or unreadable REWARD leaves Bonus at
        // zero.
        bonus = replyValue(reply, "BONUS") == "TRUE";
        Currency reward;
        if (Currency::tryParse(replyValue(reply, "REWARD").toStdString(), reward))
            Bonus = reward;
    }
    // The reload comes after the outcome is stored and brings in the new balance for the log row
    // and the receipt.
    SetAccount(Account);
    return bonus;
}

void TPosShopper::UpdateTrackLog()
{
    TTrackLogUpdater updater;
    updater.Update(*this);
}

bool TPosShopper::UpdateAfterSale(Currency Amount)
{
    // A sale without a shopper counts as success, since there is nothing to update.
    if (TrimmedAccount.isEmpty())
        return true;
    // Copied because the reloads during the update can clear TrimmedAccount, and the log entry
    // below still has to name the account.
    const QString account = TrimmedAccount;
    bool bonus = false;
    try {
        // The log comes last because its balance row prints DOLLAVAIL, which UpdateDollars has
        // just reloaded. An abort skips the remaining steps but does not undo the finished ones:
        // if the log aborts, the dollars have already moved and the bonus message is skipped.
        UpdateOfferItems();
        bonus = UpdateDollars(Amount);
        UpdateTrackLog();
    } catch (const SilentAbort &e) {
        services().Ui.BugTrack(QStringLiteral("TPosShopper.UpdateAfterSale - %1 docket %2 not updated: %3")
                                   .arg(account, docket(), QString::fromStdString(e.what())));
        return false;
    }
    if (bonus) {
        services().Ui.MessageOk(QStringLiteral("Frequent Shopper Bonus !!!"), QStringLiteral("Beep Beep"));
        if (PrintBonusReceipt)
            PrintBonusReceipt(BonusReceiptLines());
    }
    return true;
}

void TPosShopper::ResetOfferCounts()
{
    if (!IsLocal()) {
        request({commandBytes({"SHOPPER", "OFFER", "RESET"})});
        return;
    }
    shopper::ShopperRules rules = localRules();
    // Rows that could not be changed come back as a list and are only logged; they do not stop the
    // run.
    for (const QByteArray &left : rules.resetOffers())
        services().Ui.BugTrack(
            QStringLiteral("TPosShopper.ResetOfferCounts - %1 not changed: row locked").arg(Cp1252::toUnicode(left)));
}

void TPosShopper::AdjustOfferCounts(double Factor)
{
    // Fifteen significant digits give the short decimal form, so 0.1 is written as "0.1" without
    // binary rounding noise. Both modes use this same text.
    const QByteArray factor = QByteArray::number(Factor, 'g', 15);
    if (!IsLocal()) {
        request({commandBytes({"SHOPPER", "OFFER", "ADJUST", text(factor)})});
        return;
    }
    shopper::ShopperRules rules = localRules();
    for (const QByteArray &left : rules.adjustOffers(factor))
        services().Ui.BugTrack(
            QStringLiteral("TPosShopper.AdjustOfferCounts - %1 not changed: row locked").arg(Cp1252::toUnicode(left)));
}

QStringList TPosShopper::BonusReceiptLines() const
{
    const QString dashes(40, u'-');
    // Labels are padded to 28 and amounts to 10 characters, so the figures end in one column, at
    // 38 of the 40 dashes. "NEW BONUS OF   $" has 16 characters and gets 12 blanks in front.
    const auto pad = [](const QString &text) { return text.rightJustified(28); };
    const auto amount = [](Currency v, int places) {
        return QString::fromStdString(v.toFixed(places)).rightJustified(10);
    };
    QStringList lines{QString(), dashes, QString(), QStringLiteral("\u00A6T1                BONUS\u00A6T0"), QString(),
                      dashes, QString(), Name, QString(), pad(QStringLiteral("NEW BONUS OF   $")) + amount(Bonus, 2),
                      QString(), pad(QStringLiteral("DOLLARS AVAILABLE   $")) + amount(DOLLAVAIL, 2),
                      pad(QStringLiteral("POINTS ACCRUED    ")) + amount(TTL_PU_AMT, 0), QString()};
    // Blank club messages are left out, so they make no gaps on the receipt.
    for (const QString &m : MESSAGES)
        if (!m.trimmed().isEmpty())
            lines << m;
    lines << QString();
    return lines;
}

} // namespace norvik
