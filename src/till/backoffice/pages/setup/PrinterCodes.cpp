/*
 * Builds the page for printer control codes as a grid of text boxes over one table cursor, with a
 * navigator to move between records and to add or delete them. The binder ties each box to its
 * field, so the page copies no values itself. Both constructors only build the controls; the table
 * is opened when ShowChild first runs, which then refreshes the boxes and the navigator.
 */
#include "PrinterCodes.h"

#include "till/backoffice/toolkit/DbNavigator.h"
#include "till/backoffice/toolkit/RecordBinder.h"
#include "till/backoffice/data/cursor/TableCursor.h"
#include "till/screen/prompts/RunGuarded.h"
#include "till/foundation/KavData.h"
#include "widgets/FormLook.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace norvik {

TfPrinterCodes::TfPrinterCodes(TDM &DM, const TStore &Store, TillUi &Ui, QWidget *owner)
    : TSetupPage(DM, Store, Ui, owner)
{
    build();
}

TfPrinterCodes::TfPrinterCodes(TDM &DM, const TStore &Store, TillUi &Ui, EmbedIn embed)
    : TSetupPage(DM, Store, Ui, embed)
{
    build();
}

TfPrinterCodes::~TfPrinterCodes() = default;

void TfPrinterCodes::build()
{
    setObjectName(QStringLiteral("fPrinterCodes"));
    setWindowTitle(QStringLiteral("Setup Printer Codes"));
    QPalette face = palette();
    face.setColor(QPalette::Window, sysColour(SysColour::BtnFace));
    setPalette(face);
    setAutoFillBackground(true);

    // Cursor and binder come first, because the box helper below binds each edit as it is made and
    // the navigator needs the cursor.
    m_codes = &AddCursor();
    m_binder = &AddBinder(*m_codes);

    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("\"On\" code"), this), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("\"Off\" code"), this), 0, 2);
    // Row 0 holds the headings. The single and pair helpers share this counter by reference and
    // move it on by one per call, so the order of the calls is the order on the page.
    int row = 1;
    // The field name serves three times: as the binding, as the key in m_boxes and in the object
    // name, so "R1" gives "ID_R1".
    const auto box = [this, grid](const QString &field, const QString &caption, int at, int column) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("ID_") + field);
        edit->setAccessibleName(caption);
        m_binder->BindEdit(edit, field);
        m_boxes.insert(field, edit);
        grid->addWidget(edit, at, column);
    };
    const auto single = [&](const char *field, const char *caption) {
        grid->addWidget(new QLabel(QLatin1String(caption), this), row, 0);
        box(QLatin1String(field), QLatin1String(caption), row, 1);
        ++row;
    };
    // Puts two fields on one row: for "Red Print", R1 goes to column 1 and R0 to column 2. The
    // accessible names add "On" or "Off", since both boxes share one visible label.
    const auto pair = [&](const char *on, const char *off, const char *caption) {
        grid->addWidget(new QLabel(QLatin1String(caption), this), row, 0);
        box(QLatin1String(on), QLatin1String(caption) + QStringLiteral(" \"On\" code"), row, 1);
        box(QLatin1String(off), QLatin1String(caption) + QStringLiteral(" \"Off\" code"), row, 2);
        ++row;
    };
    single("NAME", "Name");
    pair("R1", "R0", "Red Print");
    pair("D1", "D0", "Double Width");
    pair("I1", "I0", "Italic");
    pair("B1", "B0", "Bold");
    pair("T1", "T0", "Double Height");
    single("C", "Cut Code");
    single("O", "Open Drawer");
    single("L", "Graphic Logo");
    // Built without the single helper because the visible label has a second line that the
    // accessible name leaves out.
    grid->addWidget(new QLabel(QStringLiteral("Blank Lines\n(Before Cut Code)"), this), row, 0);
    box(QStringLiteral("BLANK"), QStringLiteral("Blank Lines"), row, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    layout->addLayout(grid);

    auto *note = new QLabel(QStringLiteral("All printer codes are comma\ndelimeted decimal numbers.\n"
                                           "Leave fields blank if the\nfunction is not supported."),
                            this);
    note->setObjectName(QStringLiteral("Label1"));
    layout->addWidget(note);

    Navigator = AddNavigator(*m_codes, this);
    using A = TDbNavigator::Action;
    Navigator->SetVisibleButtons({A::First, A::Prior, A::Next, A::Last, A::Insert, A::Delete, A::Post, A::Cancel});
    layout->addWidget(Navigator);

    OKPanel = new QWidget(this);
    OKPanel->setObjectName(QStringLiteral("OKPanel"));
    auto *okLayout = new QHBoxLayout(OKPanel);
    okLayout->addStretch();
    CM_Ok = new QPushButton(QStringLiteral("&Done"), OKPanel);
    CM_Ok->setObjectName(QStringLiteral("CM_Ok"));
    // Keeps Enter in a text box from pressing "Done" when the page is inside a dialog.
    CM_Ok->setAutoDefault(false);
    CM_Ok->setMinimumSize(110, 36);
    QPalette done = CM_Ok->palette();
    done.setColor(QPalette::Button, sysColour(SysColour::BtnFace));
    done.setColor(QPalette::ButtonText, sysColour(SysColour::WindowText));
    CM_Ok->setPalette(done);
    QFont f = CM_Ok->font();
    f.setPointSize(12);
    CM_Ok->setFont(f);
    okLayout->addWidget(CM_Ok);
    layout->addWidget(OKPanel);
    connect(CM_Ok, &QPushButton::clicked, this,
            [this] { RunGuarded("TfPrinterCodes.CM_OkClick", [this] { CloseChild(); }, &Ui()); });
    resize(520, 520);
}

void TfPrinterCodes::ShowChild()
{
    // An embedded page does not show its own "Done" button.
    if (Embedded())
        OKPanel->hide();
    // Later calls find the cursor active and do not open the table again.
    if (!m_codes->Active())
        m_codes->Open(DM().tPrntCode);
    // The refresh follows the opening, so the boxes have a record to read from before the base
    // class shows the page.
    m_binder->Refresh();
    Navigator->UpdateButtons();
    TSetupPage::ShowChild();
}

} // namespace norvik
