#pragma once

#include "till/sale/values/EnquiryPrompt.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace norvik {

// "Price Enquiry": shows an item with its price and asks whether to sell it.
class TfrmPriceEnquiry : public QDialog {
public:
    explicit TfrmPriceEnquiry(QWidget *parent = nullptr);

    void SetText(const QString &Text);

    QLabel *ID_SellItem;
    QPushButton *CM_Select;
    QPushButton *CM_Done;
};

// The enquiry of the screen: runs the dialog modally.
class TScreenPriceEnquiry : public TPriceEnquiry {
public:
    TAnswer Ask(const QString &Text) override;
};

} // namespace norvik
