#pragma once

// Answers every event of the sale controller from scripted answers and records each one fired as
// "Name|arg|arg..." (Currency with 4 decimals, Booleans true/false, a menu item as its address).

#include "till/sale/items/KavMain.h"

#include <QMap>
#include <QStringList>

namespace norvik::test {

class SaleEventScript {
public:
    // Assigns all 25 events of Main.
    explicit SaleEventScript(TPosMain &Main);

    // The next answer of the event Name (text; numbers, "true"/"false" and amounts as text).
    // Without one: empty text, 0, false.
    void Answer(const QString &Name, const QString &Value);
    // Leaves the event Name unassigned.
    void Unassign(const QString &Name);

    QStringList Fired;

private:
    // Records the event and takes its next answer.
    QString asked(const QString &Name, const QStringList &Args = {});
    void fired(const QString &Name, const QStringList &Args = {});

    TPosMain &m_main;
    QMap<QString, QStringList> m_answers;
};

} // namespace norvik::test
