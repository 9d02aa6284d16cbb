/*
 * Serves documents that expect a print form: preview changes go out as event lines and the start
 * date is asked through the driver, which must outlive this object.
 */
#pragma once

#include "SaleDriver.h"
#include "till/print/DocumentFrames.h"

#include <QDate>

namespace norvik {

// The print form's side of the documents, as events and a prompt.
class DriverDocumentHost : public TDocumentHost {
public:
    explicit DriverDocumentHost(SaleDriver &driver) : m_driver(driver) {}
    void PreviewCleared() override
    {
        m_driver.write({QStringLiteral("event"), QStringLiteral("ShowPreview")});
    }
    void PreviewShown() override {}
    void PreviewShownModally() override
    {
        m_driver.write({QStringLiteral("event"), QStringLiteral("HidePreview")});
    }
    QDate AskStartDate() override
    {
        const QString answer = m_driver.ask(QStringLiteral("Start date"), QString()).trimmed();
        // A blank answer is allowed and gives a null QDate. Other text must be a real calendar
        // date, so the 30th of February throws DriverError.
        if (answer.isEmpty())
            return QDate();
        const QDate date = QDate::fromString(answer, QStringLiteral("yyyy-MM-dd"));
        if (!date.isValid())
            throw DriverError(QStringLiteral("\"%1\" is no date of the form yyyy-mm-dd").arg(answer));
        return date;
    }

private:
    SaleDriver &m_driver;
};

} // namespace norvik
