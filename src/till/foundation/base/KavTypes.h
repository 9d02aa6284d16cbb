#pragma once

#include "core/base/Currency.h"

#include <QString>
#include <functional>
#include <stdexcept>

class QObject;

namespace norvik {

class TRxTx;

// Status messages of the sales screen.
enum class TStatMsg {
    msOK,
    ms500Limit,
    msPassword,
    msFinalise,
    msOffer,
    msNotFound,
    msClerkTrain,
    msNotPermit,
    msOTCSave,
    msBistro,
    msCountDown,
    msWeigh,
    msNotZeroPrice,
};

// The text the sales form shows for a status message.
QString StatMsgText(TStatMsg stat);

// The two values of the shared option "Options"/"Cash Payment Rounding".
enum TCashPaymentRounding { pr5_Cent = 0, pr10_Cent = 1 };

// Event types shared by the sale controller, the print-job component and the server link.
using TNotifyEvent = std::function<void()>;
using TMessageEvent = std::function<bool(const QString &Text, const QString &Caption)>;
using TMessageIntEvent = std::function<int(const QString &Text, const QString &Caption)>;
using TCurrencyEvent = std::function<void(Currency value)>;
using TStringEvent = std::function<void(const QString &str)>;
using TPrintEvent = std::function<void(const QString &str, int Copies, bool UpdateData)>;
using TYieldEvent = std::function<void(int YieldTime)>;
using TGetIntEvent = std::function<int()>;
using TGetStringEvent = std::function<QString()>;
using TGetCurrencyEvent = std::function<Currency()>;
using TShowProgressEvent = std::function<void(int ProgMin, int ProgPos, int ProgMax)>;
using TGetComponentEvent = std::function<QObject *()>;
using TTableResumeEvent = std::function<QString(bool OTCMode)>;
using TRearDisplayEvent = std::function<void(const QString &Line1, const QString &Line2)>;
using TSetStatusMsgEvent = std::function<void(TStatMsg stat)>;
using TPrintInvoiceEvent =
    std::function<void(const QString &tr_no, bool DocketOnly, bool ForcePrint, int Copies, bool Reprint)>;
using TKeyBoardMoneyEvent = std::function<Currency(Currency Value, const QString &Title)>;
using TKeyBoardFloatEvent = std::function<Currency(Currency Value, bool AllowNegative, const QString &Title)>;
using TKeyBoardTextEvent = std::function<QString(const QString &TextIn, int len, const QString &Title)>;
using TKeyBoardPasswordEvent = std::function<QString(const QString &TextIn, int len, const QString &Title)>;
using TKeyBoardPercentEvent =
    std::function<Currency(Currency Value, bool AllowNegative, const QString &Title)>;
using TKeyBoardClerkNumberEvent =
    std::function<QString(const QString &Value, bool PassWord, const QString &Title)>;
// The server link's events.
using TSendQueryEvent = std::function<bool(TRxTx &RxTx, int TimeOut)>;
using TTxEvent = std::function<bool(const QString &Query, int TimeOut, bool BugTrack)>;

// Internal consistency failures of the sale engine.
class EKavGeneralError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A clerk number that has no clerk row.
class EClerk : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A table hold request that clashed with another terminal.
class EKAVServerClash : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace norvik
