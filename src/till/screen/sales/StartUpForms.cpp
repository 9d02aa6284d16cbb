/*
 * Keeps a table from form class names to the functions that make them, and runs those functions
 * group by group. Register and RegisterOwn fill the table, and MakeGroup then walks a group's
 * names in their listed order, skipping those without a maker.
 */
#include "StartUpForms.h"

namespace norvik {

QStringList StartUpForms::Group(int group)
{
    static const QList<QStringList> groups{
        {"TfMain", "TfCountDown"},
        {"TfImageBrowser", "TfClerk", "TfPayment"},
        {"TfPrinter", "TfKeyBoard", "TfSuspend"},
        {"TfRearDisplay", "TfClerkLogOn", "TfSplitBill"},
        {"TfPrinterPort", "TfFreqShop", "TfFreqRemote", "TfSurcharge"},
        {"TfProgress", "TfPLUItem", "TfrmDebtorPayment"},
    };
    // Groups count from 1, so group 1 is entry 0; 0 or 7 gives an empty list, and MakeGroup then
    // makes nothing.
    return group >= 1 && group <= groups.size() ? groups[group - 1] : QStringList();
}

void StartUpForms::Register(const QString &formClass, Maker maker)
{
    // Dropping the mark turns the entry into a replacement, which RegisterOwn respects;
    // RegisterOwn sets the mark again after calling this.
    m_own.remove(formClass);
    if (maker)
        m_makers.insert(formClass, std::move(maker));
    else
        m_makers.remove(formClass);
}

void StartUpForms::RegisterOwn(const QString &formClass, Maker maker)
{
    if (m_makers.contains(formClass) && !m_own.contains(formClass))
        return;
    Register(formClass, std::move(maker));
    m_own.insert(formClass);
}

bool StartUpForms::IsRegistered(const QString &formClass) const
{
    return m_makers.contains(formClass);
}

QStringList StartUpForms::MakeGroup(int group, TStartScreen &screen) const
{
    QStringList made;
    for (const QString &formClass : Group(group)) {
        const auto it = m_makers.constFind(formClass);
        if (it == m_makers.constEnd())
            continue;
        // A copy: a maker may register others.
        const Maker maker = it.value();
        maker(screen);
        made << formClass;
    }
    return made;
}

} // namespace norvik
