#pragma once

#include "till/screen/prompts/ChildForm.h"

#include <QStringList>

class QListWidget;
class QWidget;

namespace norvik {

// «Part Payments»: the part payments already taken on the bill, one item each, as the sales form
// lists them: "clerk¦hhnn¦tender $amount¦..." (broken-bar fields). Embedded in a panel of the
// sales form it shows without its button panel; stand-alone it is modal with OK. Main thread.
class TfR_PartPay : public TfKavChild {
    Q_OBJECT

public:
    explicit TfR_PartPay(QWidget *owner = nullptr);
    explicit TfR_PartPay(EmbedIn embed);

    void SetLines(const QStringList &Lines);
    void ShowChild() override;
    void CloseChild() override;

    // Height of an item of that text: fields x 16 - 14 pixels.
    static int ItemHeight(const QString &Line);
    // The parts of a tender field as drawn: the name (before "$"), the whole part and the decimal
    // part with its point ("." alone when the amount has none).
    struct TenderParts {
        QString Name;
        QString Whole;
        QString Decimals;
    };
    static TenderParts SplitTender(const QString &Field);

    QListWidget *List;
    QWidget *ButtonPanel;

private:
    void build();
};

} // namespace norvik
