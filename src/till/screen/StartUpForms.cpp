/*
 * Keeps a table of form makers by class name and runs them in fixed start-up groups. A maker must
 * be registered before MakeGroup reaches its group, since a name without one is skipped. The
 * returned list names only the forms whose makers ran.
 */
#include "StartUpForms.h"

#include <QHash>

namespace norvik::StartUpForms {

namespace {
QHash<QString, Maker> &makers()
{
    // Created on first use, so registration does not depend on the order of static initialisation.
    static QHash<QString, Maker> table;
    return table;
}
} // namespace

QStringList Group(int group)
{
    static const QList<QStringList> groups{
        {"TfMain", "TfCountDown"},
        {"TfImageBrowser", "TfClerk", "TfPayment"},
        {"TfPrinter", "TfKeyBoard", "TfSuspend"},
        {"TfRearDisplay", "TfClerkLogOn", "TfSplitBill"},
        {"TfPrinterPort", "TfFreqShop", "TfFreqRemote", "TfSurcharge"},
        {"TfProgress", "TfPLUItem", "TfrmDebtorPayment"},
    };
    // Groups count from 1: 1 to 6 are valid, while 0 or 7 gives an empty list.
    return group >= 1 && group <= groups.size() ? groups[group - 1] : QStringList();
}

// An empty maker removes the entry.
void Register(const QString &formClass, Maker maker)
{
    if (maker)
        makers().insert(formClass, std::move(maker));
    else
        makers().remove(formClass);
}

bool IsRegistered(const QString &formClass)
{
    return makers().contains(formClass);
}

QStringList MakeGroup(int group, TfWelcome *welcome)
{
    QStringList made;
    for (const QString &formClass : Group(group)) {
        const auto it = makers().constFind(formClass);
        if (it == makers().constEnd())
            continue;
        // A copy: a maker may register others.
        const Maker maker = it.value();
        maker(welcome);
        made << formClass;
    }
    return made;
}

} // namespace norvik::StartUpForms
