#pragma once

#include "core/base/Currency.h"
#include "SalesParts.h"
#include "till/sale/values/RightGate.h"

#include <QDialog>
#include <QStringList>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace norvik {

// «Cash Out», «Non Sale», «Cancel Sale»: the reason (and for a pay-out the amount) of a drawer
// event that is no sale. OK books it through the finaliser as a journalled entry (reason,
// transaction header, sales-summary rows, docket). The reason box completes from the reasons of
// its kind. A cancelled sale cannot be left without a reason (no Cancel; Escape and the window's
// close are ignored). Main thread.
class TfPayout : public QDialog {
public:
    explicit TfPayout(const TSalesParts &Parts, QWidget *parent = nullptr);

    // True when it closed with OK (booked). Grant: the misc payment menu's button let the clerk in
    // (TDrawerEntries); OK books with it.
    bool PayOut(bool Refund, const TRightGrant &Grant);
    bool NonSale(const TRightGrant &Grant);
    void CancelSale(Currency Amount);

    // Set up for a kind without showing (the entry points do this, then exec); without a grant OK
    // asks the gate for the entry's right.
    void Prepare(int Kind, bool Refund, Currency Amount, const TRightGrant *Grant = nullptr);
    // The reasons the box lists and completes from (Prepare reads them from AUTOTEXT).
    void SetReasons(const QStringList &Reasons);
    void CM_PayClick();
    void EReasonChange(const QString &Text);
    // On a touch screen a tap on the amount asks it on the number pad ("Amount", no minus) when the
    // box holds a number, and a tap on the reason asks it on the keyboard (a touch-only till has no
    // other way to type one). Without a touch screen the boxes are typed into.
    void ECashClick();
    void EReasonClick();

    QComboBox *EReason;
    QLineEdit *ECash;
    QLabel *Panel1, *DollarLabel;
    QPushButton *CM_Cancel, *CM_Pay;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TSalesParts m_parts;
    int m_kind = 0;
    bool m_refund = false;
    std::optional<TRightGrant> m_grant;
    QString m_previous;
    QStringList m_reasons;
    bool m_completing = false;
};

} // namespace norvik
