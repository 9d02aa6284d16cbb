#pragma once

#include "core/base/Currency.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>

namespace norvik {

class TPosClerk;
class TPosShopper;
class TillDataModules;

// What the sale documents print of the current frequent shopper. An empty account means none.
struct TReceiptShopper {
    QString Account;
    QString Name;
    QString Phone;
    QString ADDR1;
    QString ADDR2;
    QString CITY;
    QString DELIVERY;
    QString LST_PU_NUM;
    Currency DOLLAVAIL;
    Currency TTL_PU_AMT;
    bool CLUBPTS = false;
};

// Where the sale documents read what lives outside the sale: the shopper, the department and group
// names and the layby conditions. Standard() answers with the program's own (the sale engine's
// shopper card, the data module's tables once it is open, the clerks); tests replace single
// sources. An unset source answers nothing (no shopper, no names, no conditions, the code).
struct TReceiptSources {
    std::function<TReceiptShopper()> Shopper;
    // number -> name, in table order.
    std::function<QList<QPair<int, QString>>()> Departments;
    std::function<QList<QPair<int, QString>>()> Groups;
    // LBYCOFSAL1..8 of the store setup.
    std::function<QStringList()> LaybyConditions;
    // The name of a clerk by code (part payments).
    std::function<QString(const QString &Code)> ClerkName;

    // The program's own sources over objects that outlive the answer.
    static TReceiptSources Standard(TillDataModules &Data, TPosClerk &Clerk, TPosShopper &Shopper);

    TReceiptShopper shopper() const;
    QList<QPair<int, QString>> departments() const;
    QList<QPair<int, QString>> groups() const;
    QStringList laybyConditions() const;
    QString clerkName(const QString &Code) const;
};

} // namespace norvik
