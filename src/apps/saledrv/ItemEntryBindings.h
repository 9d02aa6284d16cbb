#pragma once

#include "EnquiryPrompt.h"

namespace norvik {

class SaleDriver;
class TPosMain;

// The price enquiry answered from the driver's queue: "ask|Price Enquiry|text", answer 1 sells.
class DriverPriceEnquiry : public TPriceEnquiry {
public:
    explicit DriverPriceEnquiry(SaleDriver &driver) : m_driver(driver) {}
    TAnswer Ask(const QString &Text) override;

private:
    SaleDriver &m_driver;
};

// The item-entry operations and state of TPosMain.
void BindItemEntry(SaleDriver &driver, TPosMain &main);

} // namespace norvik
