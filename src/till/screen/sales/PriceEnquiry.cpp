/*
 * Shows a text over two buttons and returns the operator's choice. Ask builds a fresh dialog for
 * each question, fills the label through SetText and blocks in exec; the pressed button hands its
 * answer to done, which makes it exec's return value.
 */
#include "PriceEnquiry.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace norvik {

TfrmPriceEnquiry::TfrmPriceEnquiry(QWidget *parent)
    : QDialog(parent), ID_SellItem(new QLabel(this)), CM_Select(new QPushButton(QStringLiteral("Sell"), this)),
      CM_Done(new QPushButton(QStringLiteral("Cancel"), this))
{
    setWindowTitle(QStringLiteral("Price Enquiry"));
    setFixedSize(450, 170);
    QFont bold = ID_SellItem->font();
    bold.setBold(true);
    ID_SellItem->setFont(bold);
    ID_SellItem->setAlignment(Qt::AlignCenter);
    ID_SellItem->setObjectName(QStringLiteral("ID_SellItem"));
    CM_Select->setObjectName(QStringLiteral("CM_Select"));
    CM_Done->setObjectName(QStringLiteral("CM_Done"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CM_Select);
    buttons->addWidget(CM_Done);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ID_SellItem, 1);
    layout->addLayout(buttons);

    connect(CM_Select, &QPushButton::clicked, this, [this] { done(TPriceEnquiry::Sell); });
    connect(CM_Done, &QPushButton::clicked, this, [this] { done(TPriceEnquiry::Cancel); });

    // Without a screen the dialog keeps its default position. Subtracting the dialog's own middle,
    // (224, 84) for 450 by 170, puts its centre and not its corner on the centre of the free area.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TfrmPriceEnquiry::SetText(const QString &Text)
{
    ID_SellItem->setText(Text);
}

TPriceEnquiry::TAnswer TScreenPriceEnquiry::Ask(const QString &Text)
{
    TfrmPriceEnquiry form;
    form.SetText(Text);
    // Closing the window gives QDialog's own result code, so whatever isn't Sell is turned into
    // Cancel.
    return form.exec() == TPriceEnquiry::Sell ? TPriceEnquiry::Sell : TPriceEnquiry::Cancel;
}

} // namespace norvik
