/*
 * Runs purchases and refunds of fixed test amounts on a payment terminal by hand. The transaction
 * buttons and Read Comms share the one link held by the form, so bytes read belong to the same
 * connection the transactions use. Only the reading shows a box from the form's own code, through
 * the print component's foundation.
 */
#include "TfEftPos_NZ.h"

#include "till/foundation/FoundationModules.h"
#include "till/foundation/base/TillUi.h"
#include "till/print/printer/KavPrint.h"
#include "widgets/FormLook.h"

#include <QPushButton>

namespace norvik {

namespace {

// The raw value counts ten-thousandths, so 123400 is 12.34, while fromInt takes whole units and 50
// is 50.00.
const Currency EftTestAmount = Currency::fromRaw(123400);
const Currency EftTestCashOut = Currency::fromInt(50);

QPushButton *eftButton(QWidget *parent, const char *name, const char *caption, QRect geometry)
{
    auto *b = new QPushButton(QString::fromLatin1(caption), parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(geometry);
    // Keeps Enter from pressing a button in the dialog, so a stray key starts no transaction.
    b->setAutoDefault(false);
    return b;
}

} // namespace

TfEftPos_NZ::TfEftPos_NZ(TPosPrinter &Printer, QWidget *owner)
    : QDialog(owner)
    , m_printer(Printer)
    , m_link(Printer)
{
    setObjectName(QStringLiteral("fEftPos_NZ"));
    setWindowTitle(QStringLiteral("Cadmus EFTPOS"));
    setFont(formFont(QStringLiteral("Arial"), 10));
    Button1 = eftButton(this, "Button1", "Purchase", QRect(16, 16, 180, 36));
    Button2 = eftButton(this, "Button2", "Purchase + Cashout", QRect(16, 60, 180, 36));
    Button3 = eftButton(this, "Button3", "Refund", QRect(16, 104, 180, 36));
    Button5 = eftButton(this, "Button5", "Read Comms", QRect(212, 16, 140, 36));
    CM_Close = eftButton(this, "CM_Close", "&Close", QRect(212, 104, 140, 36));
    setFixedSize(368, 156);
    // An empty Currency means no cash out.
    connect(Button1, &QPushButton::clicked, this, [this] { m_link.Purchase(EftTestAmount, Currency()); });
    connect(Button2, &QPushButton::clicked, this, [this] { m_link.Purchase(EftTestAmount, EftTestCashOut); });
    connect(Button3, &QPushButton::clicked, this, [this] { m_link.Refund(EftTestAmount); });
    connect(Button5, &QPushButton::clicked, this, &TfEftPos_NZ::readComms);
    connect(CM_Close, &QPushButton::clicked, this, &QDialog::accept);
}

TfEftPos_NZ::~TfEftPos_NZ() = default;

void TfEftPos_NZ::readComms()
{
    // When nothing has arrived no box appears; otherwise the bytes are turned into displayable
    // text first.
    const QByteArray bytes = m_link.ReadComms();
    if (!bytes.isEmpty())
        m_printer.Foundation().Ui().MessageOk(QStringLiteral("Rx: ") + CadmusEftPos::ShownText(bytes),
                                              QStringLiteral("Got Some"));
}

} // namespace norvik
