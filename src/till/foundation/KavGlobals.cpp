#include "KavGlobals.h"

#include "Folders.h"
#include "CliConfig.h"
#include "Cp1252.h"
#include "Exceptions.h"
#include "HubSettings.h"
#include "KavData.h"
#include "KavIni.h"
#include "KavMiscFuncs.h"
#include "KavStore.h"
#include "TillLog.h"

#include <QVariant>
#include <atomic>
#include <chrono>

namespace norvik {

TPosGlobals *PosGlobals = nullptr;

namespace {

std::atomic<bool> terminating{false};

// Cash rounding follows the shared option "Options"/"Cash Payment Rounding" while the store lives.
struct CashRoundingHook {
    explicit CashRoundingHook(TIni &ini)
    {
        KavMiscFuncs::SetCashRoundingProvider([&ini] { return ini.CashPaymentRounding.GetValue(); });
    }
    ~CashRoundingHook() { KavMiscFuncs::SetCashRoundingProvider(nullptr); }
};

qint64 steadyMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Sign, digits and at most one "."; blanks around are ignored. Places beyond the fourth are
// rounded half away from zero.
bool parseDecimal(QStringView text, Currency &out)
{
    text = text.trimmed();
    if (text.isEmpty())
        return false;
    qsizetype i = 0;
    bool negative = false;
    if (text[0] == u'-' || text[0] == u'+') {
        negative = text[0] == u'-';
        i = 1;
    }
    __int128 whole = 0, frac = 0, fracScale = 1;
    bool point = false, digit = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c >= u'0' && c <= u'9') {
            digit = true;
            if (!point) {
                whole = whole * 10 + (c.unicode() - u'0');
                if (whole > (__int128(1) << 80))
                    return false;
            } else if (fracScale < (__int128(1) << 80)) {
                frac = frac * 10 + (c.unicode() - u'0');
                fracScale *= 10;
            }
        } else if (c == u'.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    if (!digit)
        return false;
    __int128 raw = whole * Currency::Scale
        + roundedDivide(frac * Currency::Scale, fracScale, Rounding::HalfAwayFromZero);
    if (negative)
        raw = -raw;
    if (raw > INT64_MAX || raw < INT64_MIN)
        return false;
    out = Currency::fromRaw(int64_t(raw));
    return true;
}

int placesSetting(const QString &key)
{
    int places = HubSettings::current().readInteger(HubSettings::Shared, QStringLiteral("Decimals"), key, 2);
    return std::clamp(places, 0, 4);
}

QString signedMoney(bool dollarSign, Currency value, int places)
{
    const Currency magnitude = value.raw() < 0 ? -value : value;
    QString text = QString::fromStdString(magnitude.toFixed(places, Rounding::HalfAwayFromZero));
    if (dollarSign)
        text.prepend(u'$');
    if (value.raw() < 0)
        text.prepend(u'-');
    return text;
}

} // namespace

TPosGlobals::TPosGlobals(QObject *owner)
    : QObject(owner), m_tickSource(steadyMilliseconds)
{
    TLockSection::SetTraceHook([this](TLockSection::TraceKind kind, const QByteArray &text) {
        if (kind == TLockSection::TraceKind::Start)
            TraceStart(Cp1252::toUnicode(text));
        else
            TraceStop(Cp1252::toUnicode(text));
    });
    m_previousFailureReporter =
        KavMiscFuncs::SetFailureReporter([this](const QString &text, const QString &caption) {
            MessageOk(text, caption);
        });
}

TPosGlobals::~TPosGlobals()
{
    TLockSection::SetTraceHook(nullptr);
    KavMiscFuncs::SetFailureReporter(std::move(m_previousFailureReporter));
    while (!m_singletons.empty())
        m_singletons.pop_back();
    if (PosGlobals == this)
        PosGlobals = nullptr;
}

template <class Event> Event &TPosGlobals::assigned(Event &event) const
{
    if (!event)
        throw AssertionFailure(Module);
    return event;
}

namespace {
TPosGlobals::TSaleGlobalsHook &saleGlobalsHook()
{
    static TPosGlobals::TSaleGlobalsHook hook;
    return hook;
}
} // namespace

void TPosGlobals::SetSaleGlobalsHook(TSaleGlobalsHook Hook)
{
    saleGlobalsHook() = std::move(Hook);
}

bool TPosGlobals::SaleGlobalsHookSet()
{
    return bool(saleGlobalsHook());
}

void SetApplicationTerminating()
{
    terminating = true;
}

bool ApplicationTerminating()
{
    return terminating;
}

// ---- life cycle ----

void TPosGlobals::SetDataPath(const QString &Path)
{
    // A blank folder would put the working folders at the file system's root.
    if (Path.trimmed().isEmpty() || Path == DataPath || Folders::withSlash(Path) == DataPath)
        return;
    DataPath = Folders::withSlash(Path);
    KavMiscFuncs::MakeDirectory(GetPrintPath());
    KavMiscFuncs::MakeDirectory(GetTablePath());
    KavMiscFuncs::MakeDirectory(GetMediaPath());
    KavMiscFuncs::MakeDirectory(GetExePath() + QStringLiteral("Media/"));
}

void TPosGlobals::CreateGlobals(bool Flag)
{
    if (DataPath.isEmpty())
        throw AssertionFailure(Module);
    if (m_globalsCreated)
        return;
    // In this order, each through Own() so that the destructor frees them in reverse:
    // TLIni (program folder's TillexL.INI), TIni (data folder's Tillex.INI), TCalc, TStore, the current
    // sale, the kitchen-cancel sale, TPosOffer, TPosClerk, TPosMenu (given !Flag), TPosDebtors,
    // TPosShopper, TPosMoney.
    TLIni *lini = Own(std::make_unique<TLIni>(this));
    lini->SetFileName(GetExePath() + QStringLiteral("TillexL.INI"));
    PosLIni = lini;
    TIni *ini = Own(std::make_unique<TIni>(this));
    ini->SetFileName(DataPath + QStringLiteral("Tillex.INI"));
    PosIni = ini;
    PosStore = Own(std::make_unique<TStore>(*ini, *lini, this));
    // The sale engine: TCalc, the two sales, TPosOffer, TPosClerk, TPosMenu, TPosDebtors,
    // TPosShopper, TPosMoney (those that exist so far).
    if (saleGlobalsHook())
        saleGlobalsHook()(*this, Flag);
    // Freed first: the hub, the link and the screens read these stores through it.
    HubSettings::install(Own(std::make_unique<DbfHubSettings>(*ini, *lini)));
    Own(std::make_unique<CashRoundingHook>(*ini));
    m_globalsCreated = true;
}

void TPosGlobals::SetTermID(const QString &Text)
{
    TermID = Text.left(3);
    Config().SetStatusFileName(TermID);
}

QString TPosGlobals::GetExePath() const
{
    return ProgramFolder();
}

// ---- sale state ----

void TPosGlobals::SetTableName(const QString &Name)
{
    TableName = Name.trimmed().left(16);
    if (TableName.isEmpty())
        OrderNo.clear();
    QObject *posMain = GetPosMain();
    if (!posMain)
        return;
    auto *label = posMain->property("TableNameLabel").value<QObject *>();
    if (label)
        label->setProperty("text", TableName.isEmpty() ? QString() : tableLabelText(TableName));
}

QString TPosGlobals::tableLabelText(const QString &name)
{
    // Industry 2 ("Clerk Interrupt") names tables after clerks; the label then shows the clerk's name.
    if (PosStore && TableClerkName && PosStore->GetIndustry() == 2)
        return TableClerkName(name);
    return u'#' + name;
}

QString TPosGlobals::GetOrderNo()
{
    if (!OrderNo.trimmed().isEmpty())
        return OrderNo;
    HubSettings &settings = HubSettings::current();
    const QString options = QStringLiteral("Options");
    if (settings.readBool(HubSettings::Shared, options, QStringLiteral("TakeAway"), false)) {
        OrderNo = assigned(OnGetPizzaNo)().left(3);
        return OrderNo;
    }
    const bool tableFlagsDefault =
        settings.readBool(HubSettings::Shared, options, QStringLiteral("Table Flags"), false);
    const bool useTableFlags = settings.readBool(HubSettings::Terminal, QStringLiteral("Terminal"),
                                                 QStringLiteral("UseTableFlags"), tableFlagsDefault);
    if (useTableFlags && (TableName == QLatin1String("OTC") || TableName.trimmed().isEmpty())) {
        OrderNo = assigned(OnGetTableFlag)().left(3);
        return OrderNo;
    }
    return QString();
}

void TPosGlobals::ResetSale()
{
    Covers = 0;
    VIPSale = false;
    SaleDiscount = 0;
    SaleType = QStringLiteral("PUR");
    OrderNo.clear();
    SurchargePercent = todaysSurchargePercent();
    OrderRef.clear();
    ResetPayments();
}

Currency TPosGlobals::todaysSurchargePercent()
{
    // The data module's surcharge-day table answers this; no surcharge without it.
    return DM ? DM->GetSurchargePercent() : Currency();
}

void TPosGlobals::ResetPayments()
{
    resetTenderTotals();
    for (Currency *total : {&GrossTotal, &SurchargeTotal, &TaxTotal, &TaxedTotalNoTax, &TaxFreeTotal,
                            &NoSurchargeTotal, &DiscountTotal, &TotalQty})
        *total = Currency();
    TareWeight = Currency();
}

void TPosGlobals::resetTenderTotals()
{
    if (TenderTotalsReset)
        TenderTotalsReset();
}

QString TPosGlobals::GetMainMenu()
{
    return HubSettings::current().readString(HubSettings::Terminal, QStringLiteral("Store"),
                                             QStringLiteral("MainMenu"), QString());
}

void TPosGlobals::SetMainMenu(const QString &Text)
{
    HubSettings::current().writeString(HubSettings::Terminal, QStringLiteral("Store"),
                                       QStringLiteral("MainMenu"), Text);
}

bool TPosGlobals::ServerConnected()
{
    QObject *link = GetPosServer();
    return link && link->property("Connected").toBool();
}

// ---- trace ----

void TPosGlobals::SetTickSource(TickSource source)
{
    std::lock_guard lock(m_traceMutex);
    m_tickSource = source ? std::move(source) : TickSource(steadyMilliseconds);
}

void TPosGlobals::SetClock(ClockSource source)
{
    m_clock = std::move(source);
}

QDateTime TPosGlobals::Now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

void TPosGlobals::writeTrace(const QString &line)
{
    TillLog(line);
}

void TPosGlobals::TraceTitle(const QString &Text)
{
    if (!Config().DebugEnabled)
        return;
    writeTrace(QStringLiteral("+------------ ") + Text);
    std::lock_guard lock(m_traceMutex);
    m_traceTick = m_tickSource();
}

void TPosGlobals::TraceStart(const QString &Name)
{
    try {
        if (!Config().DebugEnabled)
            return;
        {
            std::lock_guard lock(m_traceMutex);
            m_traceTick = m_tickSource();
            m_traceName = Name;
        }
        writeTrace(QStringLiteral("+--Start: ") + Name);
    } catch (...) {
    }
}

void TPosGlobals::TracePoint(const QString &Name)
{
    try {
        if (!Config().DebugEnabled)
            return;
        {
            std::lock_guard lock(m_traceMutex);
            m_traceName = Name;
        }
        writeTrace(QStringLiteral("+--->>>>: ") + Name);
    } catch (...) {
    }
}

void TPosGlobals::TraceStop(const QString &Name)
{
    try {
        if (!Config().DebugEnabled)
            return;
        QString name = Name;
        qint64 elapsed;
        {
            std::lock_guard lock(m_traceMutex);
            if (name.isEmpty())
                name = m_traceName;
            elapsed = m_tickSource() - m_traceTick;
        }
        writeTrace(QStringLiteral("+---Stop: %1 [%2ms]").arg(name).arg(elapsed));
    } catch (...) {
    }
}

QString TPosGlobals::GetTraceName() const
{
    std::lock_guard lock(m_traceMutex);
    return m_traceName;
}

// ---- events ----

bool TPosGlobals::MessageOk(const QString &Text, const QString &Caption)
{
    return assigned(OnMessageOk)(Text, Caption);
}

bool TPosGlobals::MessageESC(const QString &Text, const QString &Caption)
{
    return assigned(OnMessageESC)(Text, Caption);
}

bool TPosGlobals::MessageYesNo(const QString &Text, const QString &Caption)
{
    return assigned(OnMessageYesNo)(Text, Caption);
}

int TPosGlobals::MessageCancelYesNo(const QString &Text, const QString &Caption)
{
    return assigned(OnMessageCancelYesNo)(Text, Caption);
}

bool TPosGlobals::MessageWait(const QString &Text, const QString &Caption)
{
    return assigned(OnMessageWait)(Text, Caption);
}

void TPosGlobals::MessageHide()
{
    assigned(OnMessageHide)();
}

void TPosGlobals::Terminate()
{
    assigned(OnTerminate)();
}

void TPosGlobals::BugTrack(const QString &Text)
{
    assigned(OnBugTrack)(Text);
}

void TPosGlobals::SplashProgress()
{
    assigned(OnSplashProgress)();
}

void TPosGlobals::SplashMessage(const QString &Text)
{
    assigned(OnSplashMessage)(Text);
}

void TPosGlobals::YieldFor(int Milliseconds)
{
    assigned(OnYieldFor)(Milliseconds);
}

bool TPosGlobals::SendQuery(TRxTx &RxTx, int TimeOut)
{
    return assigned(OnSendQuery)(RxTx, TimeOut);
}

bool TPosGlobals::Tx(const QString &Query, int TimeOut, bool BugTrack)
{
    return assigned(OnTx)(Query, TimeOut, BugTrack);
}

QObject *TPosGlobals::GetPosPrinter()
{
    return assigned(OnGetPosPrinter)();
}

QObject *TPosGlobals::GetPosServer()
{
    return assigned(OnGetPosServer)();
}

QObject *TPosGlobals::GetPosShopper()
{
    return assigned(OnGetPosShopper)();
}

QObject *TPosGlobals::GetPosMain()
{
    return assigned(OnGetPosMain)();
}

Currency TPosGlobals::KeyBoardMoney(Currency Value, const QString &Title)
{
    return assigned(OnKeyBoardMoney)(Value, Title);
}

Currency TPosGlobals::KeyBoardFloat(Currency Value, bool AllowNegative, const QString &Title)
{
    return assigned(OnKeyBoardFloat)(Value, AllowNegative, Title);
}

QString TPosGlobals::KeyBoardText(const QString &TextIn, int Len, const QString &Title)
{
    return assigned(OnKeyBoardText)(TextIn, Len, Title);
}

void TPosGlobals::GoodBeep()
{
    if (OnGoodBeep)
        OnGoodBeep();
}

void TPosGlobals::BadBeep()
{
    if (OnBadBeep)
        OnBadBeep();
}

void TPosGlobals::PrintJob(const QString &Job)
{
    if (OnPrintJob)
        OnPrintJob(Job);
}

void TPosGlobals::PrintInvoice(const QString &tr_no, bool DocketOnly, bool ForcePrint, int Copies,
                               bool Reprint)
{
    assigned(OnPrintInvoice)(tr_no, DocketOnly, ForcePrint, Copies, Reprint);
}

// ---- number helpers ----

QString FormatQuantity(Currency Value)
{
    QString text = QString::fromStdString(Value.toFixed(placesSetting(QStringLiteral("Quantity")),
                                                        Rounding::HalfAwayFromZero));
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    return text;
}

QString FormatMoney(bool DollarSign, Currency Value)
{
    return signedMoney(DollarSign, Value, 2);
}

QString FormatDollars(bool DollarSign, Currency Value)
{
    return signedMoney(DollarSign, Value, placesSetting(QStringLiteral("Dollars")));
}

QString FormatPercent(bool PercentSign, Currency Value)
{
    QString text = QString::fromStdString(Value.toFixed(1, Rounding::HalfAwayFromZero));
    if (PercentSign)
        text += u'%';
    return text;
}

Currency ParseMoney(const QString &Text)
{
    if (Text.isEmpty())
        return Currency();
    QString t = Text;
    const qsizetype dollar = t.indexOf(u'$');
    if (dollar >= 0)
        t.remove(dollar, 1);
    Currency value;
    return parseDecimal(t, value) ? value : Currency();
}

Currency ParsePercent(const QString &Text)
{
    const qsizetype percent = Text.indexOf(u'%');
    const QStringView number = percent >= 0 ? QStringView(Text).left(percent) : QStringView(Text);
    Currency value;
    return parseDecimal(number, value) ? value : Currency();
}

int IndexOfText(const QStringList &Values, const QString &Text)
{
    for (qsizetype i = 0; i < Values.size(); ++i)
        if (Values[i].compare(Text, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

} // namespace norvik
