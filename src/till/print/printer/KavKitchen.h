#pragma once

#include "core/base/Currency.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <array>
#include <functional>

namespace norvik {

class FoundationModules;
class SaleModules;
class TPosPrinter;
class TSell;

// The kitchen dockets of a sale: the items not yet sent, grouped by preparation priority, on up to
// five kitchen printers (each item on the kitchens its KP1..KP5 flags name), and the notice of a
// table moved, through the print component and over the modules it was built over. One object per
// run.
class TfP_Kitchen {
public:
    static constexpr int Kitchens = 5;

    // Asks for the preparation time and answers the ready-at text ("hh:nn"); the program's seam.
    // None: no "Ready By" line.
    using TReadyWhenPrompt = std::function<QString()>;

    explicit TfP_Kitchen(TPosPrinter &Printer, TReadyWhenPrompt ReadyWhen = {});

    // True when at least one kitchen job was submitted. A line is marked sent (KPQTY := QTY) unless
    // a kitchen it goes to failed to take its job.
    bool PrintDockets(TSell &Sale, bool Reprint);
    void PrintTableMoved(const QString &FromTable, const QString &ToTable);

    // "Now" of the dockets; unset: the till's clock.
    std::function<QDateTime()> Now;

private:
    struct Kitchen {
        bool active = false;
        bool screen = false;
        bool screenOnly = true;
        QString printer;
        QByteArray job;
        QByteArray preview;
        int count = 0;
        bool failed = false;
        QByteArray stat;
    };
    struct Entry {
        QString code;
        int priority = 0;
        int mask = 0;
        QByteArray descr;
        int parent = -1;
        bool red = false;
        bool sub = false;
        Currency qty;
        int notesLen = 0;
        QByteArray seat;
        QByteArray price;
    };

    bool setUp();
    bool anyScreen() const;
    void line(int K, const QByteArray &Text);
    void write(int K, const QByteArray &Text);
    void toActive(const QByteArray &Text);
    void toMask(int Mask, const QByteArray &Text);
    void header(bool Reprint, bool Block);
    bool footer();
    void itemOut(const Entry &E, const QByteArray &Text, bool Notes);
    void dropJobs();
    QDateTime now() const;

    TPosPrinter &m_printer;
    FoundationModules &m_foundation;
    SaleModules &m_sale;
    TReadyWhenPrompt m_readyWhen;
    TSell *m_docketSale = nullptr;
    std::array<Kitchen, Kitchens + 1> m_k; // 1..5
};

} // namespace norvik
