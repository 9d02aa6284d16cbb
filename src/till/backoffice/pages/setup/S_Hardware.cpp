/*
 * Lets the user set up printers, ports, cash drawers, scanner and rear display, with the THardware
 * model m_hw holding the values. The build step creates the widgets and files them by name in
 * m_controls, and the device port lists also in m_deviceLists. A user's change goes through
 * guarded to one model call, after which refresh rewrites the widgets from the model. The
 * m_showing flag is set during that rewrite, so the signals it causes are not taken for new edits.
 * ShowChild loads the model before the first refresh, and CloseChild lets the model refuse to
 * close.
 */
#include "S_Hardware.h"

#include "till/backoffice/toolkit/EditPrompts.h"
#include "core/base/Exceptions.h"
#include "till/backoffice/data/cursor/StoredText.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/TillUi.h"
#include "till/screen/prompts/RunGuarded.h"
#include "widgets/ColourTabBar.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <stdexcept>

namespace norvik {

namespace {

// The position here is the tab index: ShowTab and ShowChild look it up, build uses entries 0 and
// 1, and refresh jumps to index 0 for the driver page. The texts are also the keys under which
// build finds each tab's grid, so a changed caption must be changed wherever it is spelled out.
const QStringList HardwareTabs{"Printer Driver", "Comms Ports",  "Receipt Printer", "Kitchen Printers",
                       "All Printers",   "Cash Drawers", "Scanner",         "Rear Display"};

// The device port lists: control name, device and tab.
struct HardwareDeviceControl {
    const char *Name;
    THardware::Device D;
    // Takes precedence over hardwareTabOf. For "ID_ScanPort" that function would give "Receipt
    // Printer", as it matches neither the "ID_PE" prefix nor "ID_ScanBaud", while this entry puts
    // it on "Scanner".
    const char *Tab;
};
const HardwareDeviceControl HardwareDevices[] = {{"ID_ScanPort", THardware::Device::Scanner, "Scanner"},
                                 {"ID_ScalePort", THardware::Device::Scale, "Receipt Printer"},
                                 {"ID_PrPort2", THardware::Device::Stub, "Receipt Printer"},
                                 {"ID_RearDispPort", THardware::Device::Rear, "Rear Display"},
                                 {"ID_EftComms", THardware::Device::EftPos, "Cash Drawers"}};

// Sorts a setting by prefix or exact name, and a name that matches nothing lands on "Receipt
// Printer", as "ID_PrPort1" and "ID_ValidBaud" do. The result must be one of HardwareTabs, because
// build uses the grid found under it without a null check.
QString hardwareTabOf(const QString &Name)
{
    if (Name.startsWith(u"ID_KP"))
        return QStringLiteral("Kitchen Printers");
    if (Name == u"ID_NoCashDraw" || Name == u"ID_OptOpenDraw" || Name == u"ID_Drawer1")
        return QStringLiteral("Cash Drawers");
    if (Name.startsWith(u"ID_PE") || Name == u"ID_ScanBaud")
        return QStringLiteral("Scanner");
    if (Name.startsWith(u"ID_Rear") || Name.startsWith(u"ID_rd"))
        return QStringLiteral("Rear Display");
    return QStringLiteral("Receipt Printer");
}

void selectComboText(QComboBox *C, const QString &Text)
{
    // With two entries and a text that is not among them, the text is appended and index 2
    // selected. An empty text is not appended; if the list has no empty entry, index -1 leaves the
    // box blank.
    int i = C->findText(Text);
    if (i < 0 && !Text.isEmpty()) {
        // A stored port that the list does not offer is still shown.
        C->addItem(Text);
        i = C->count() - 1;
    }
    C->setCurrentIndex(i);
}

// Starting from an empty list also drops a text that an earlier call had appended. The combo boxes
// here are connected to activated, which Qt emits for a user's choice and not for these changes,
// so refilling does not come back as an edit.
void fillCombo(QComboBox *C, const QStringList &Items, const QString &Shown)
{
    C->clear();
    C->addItems(Items);
    selectComboText(C, Shown);
}

} // namespace

void TPortCombo::showPopup()
{
    // Runs before the popup opens: the handler set in buildDevice ends in refresh, which refills
    // this very list, so the user sees the current ports.
    if (OnPopup)
        OnPopup();
    QComboBox::showPopup();
}

// Defined where EditPrompts.h is included, since deleting through the unique_ptr needs the
// complete type.
TfHardware::~TfHardware() = default;

TfHardware::TfHardware(THardware::Parts Parts, QWidget *owner)
    : TfKavChild(owner)
    , m_store(Parts.Store)
    , m_ui(Parts.Ui)
    , m_hw(Parts)
    , m_prompts(std::make_unique<TEditPrompts>(Parts.Store, Parts.Ui, this))
{
    // Comes after the members are set up, because building the pages already calls m_hw and
    // attaches boxes to m_prompts.
    build();
}

TfHardware::TfHardware(THardware::Parts Parts, EmbedIn embed)
    : TfKavChild(embed)
    , m_store(Parts.Store)
    , m_ui(Parts.Ui)
    , m_hw(Parts)
    , m_prompts(std::make_unique<TEditPrompts>(Parts.Store, Parts.Ui, this))
{
    build();
}

// The common path for a user's change: run the action, then show what the model now holds. An
// invalid_argument from the model means the value was refused; it becomes a beep, and the refresh
// that follows puts the model's value back into the widgets.
void TfHardware::guarded(const char *Where, const std::function<void()> &Action)
{
    // Setting a check box or a line edit from code emits toggled or textChanged, just as a user's
    // change does. Without this test refresh would write values back to the model and call itself
    // again.
    if (m_showing)
        return;
    RunGuarded(Where, [&] {
        try {
            Action();
        } catch (const std::invalid_argument &) {
            m_ui.BadBeep();
        }
    }, &m_ui);
    refresh();
}

// The name is the key by which refresh, the test-weight callback and eventFilter recognise a
// control, so it must be unique; a second control under the same name would replace the first in
// m_controls.
void TfHardware::add(const QString &Name, QWidget *W, const QString &Caption)
{
    W->setObjectName(Name);
    W->setAccessibleName(Caption.isEmpty() ? THardware::Caption(Name) : Caption);
    m_controls.insert(Name, W);
}

// Picks the widget from the setting's kind: a check box for "check", a combo box for "list" and
// for the named port settings whatever their kind, and a line edit for the rest. The handlers
// capture Name by value, since they run long after this call.
QWidget *TfHardware::buildSetting(const QString &Name, QWidget *Parent)
{
    const QString kind = THardware::SettingKind(Name);
    QWidget *w = nullptr;
    if (kind == u"check") {
        auto *b = new QCheckBox(THardware::Caption(Name), Parent);
        connect(b, &QCheckBox::toggled, this, [this, Name](bool on) {
            guarded("TfHardware.Change", [&] { m_hw.Set(Name, on ? QStringLiteral("1") : QStringLiteral("0")); });
        });
        w = b;
    } else if (kind == u"list" || Name.startsWith(u"ID_KPPort") || Name == u"ID_PrPort1" || Name == u"ID_Drawer1") {
        auto *c = new QComboBox(Parent);
        connect(c, &QComboBox::activated, this, [this, Name, c](int) {
            guarded("TfHardware.Change", [&] { m_hw.Set(Name, c->currentText()); });
        });
        w = c;
    } else {
        auto *e = new QLineEdit(Parent);
        const bool number = kind == u"number";
        // A number may have three characters, so 999 is the largest that fits; other text may have
        // twenty.
        e->setMaxLength(number ? 3 : 20);
        m_prompts->Attach(e, number ? TEditPrompts::Kind::Number : TEditPrompts::Kind::Text);
        // Fires on each keystroke, so the model also sees half-typed values and the empty text of
        // a cleared box.
        connect(e, &QLineEdit::textChanged, this, [this, Name](const QString &text) {
            guarded("TfHardware.Change", [&] { m_hw.Set(Name, text); });
        });
        w = e;
    }
    add(Name, w);
    return w;
}

TPortCombo *TfHardware::buildDevice(THardware::Device D, const QString &Name, QWidget *Parent)
{
    auto *c = new TPortCombo(Parent);
    c->OnPopup = [this, D] { guarded("TfHardware.PortList", [&] { m_hw.DropDown(D); }); };
    connect(c, &QComboBox::activated, this, [this, D, c](int) {
        guarded("TfHardware.Port", [&] { m_hw.Choose(D, c->currentText()); });
    });
    add(Name, c);
    // The device is stored as an int key, which refresh casts back to ask the model for that
    // device's items and port.
    m_deviceLists.insert(int(D), c);
    return c;
}

// Builds one page of the driver notebook: "New", "Com" or "Lpt", with another name giving the bare
// file page. ID_Driver must exist already, as it is the parent. The page name becomes the object
// name, by which refresh finds the page the model wants shown.
QWidget *TfHardware::buildDriverPage(const QString &Page)
{
    auto *w = new QWidget(ID_Driver);
    w->setObjectName(Page);
    auto *g = new QGridLayout(w);
    int row = 0;
    // The shared row counter moves on once per pair: after a heading in row 0, the first call puts
    // label and control in row 1 and leaves 2 for the next.
    const auto line = [&](const QString &Caption, QWidget *Control) {
        g->addWidget(new QLabel(Caption, w), row, 0);
        g->addWidget(Control, row++, 1);
    };
    if (Page == u"New") {
        g->addWidget(new QLabel(QStringLiteral("Create a new printer driver"), w), row++, 0, 1, 2);
        auto *type = new QComboBox(w);
        add(QStringLiteral("ID_DriverType"), type, QStringLiteral("Select Port Type"));
        connect(type, &QComboBox::activated, this, [this, type](int) {
            guarded("TfHardware.DriverType", [&] { m_hw.SetDriverType(type->currentText()); });
        });
        line(QStringLiteral("Select Port Type"), type);
        auto *port = new QComboBox(w);
        add(QStringLiteral("ID_DriverPort"), port, QStringLiteral("Select Available Port"));
        connect(port, &QComboBox::activated, this, [this, port](int) {
            guarded("TfHardware.DriverPort", [&] { m_hw.SetDriverPort(port->currentText()); });
        });
        line(QStringLiteral("Select Available Port"), port);
        g->addWidget(new QLabel(QStringLiteral("(N/A for File)"), w), row++, 1);
        auto *name = new QLineEdit(w);
        name->setMaxLength(7);
        add(QStringLiteral("ID_DriverName"), name, QStringLiteral("Name the Port"));
        m_prompts->Attach(name, TEditPrompts::Kind::Text);
        connect(name, &QLineEdit::textChanged, this, [this](const QString &text) {
            guarded("TfHardware.DriverName", [&] { m_hw.SetDriverName(text); });
        });
        line(QStringLiteral("Name the Port"), name);
        // Placeholder text until the first refresh; after that it follows the model, which is
        // asked again after each key typed in the name box.
        auto *out = new QLabel(QStringLiteral("=> P1"), w);
        add(QStringLiteral("ID_DriverNameOut"), out, QStringLiteral("Name preview"));
        g->addWidget(out, row++, 1);
        auto *create = new QPushButton(QStringLiteral("Create"), w);
        add(QStringLiteral("CM_DriverCreate"), create, QStringLiteral("Create"));
        connect(create, &QPushButton::clicked, this, [this] { guarded("TfHardware.Create", [&] { m_hw.Create(); }); });
        line(QStringLiteral("Create the Port"), create);
        g->addWidget(new QLabel(QStringLiteral("(Subject to Availability)"), w), row++, 1);
    } else if (Page == u"Com" || Page == u"Lpt") {
        const bool com = Page == u"Com";
        g->addWidget(new QLabel(com ? QStringLiteral("Comms Port Configuraiton") : QStringLiteral("Printer Port Configuraiton"), w),
                     row++, 0, 1, 2);
        auto *desc = new QLineEdit(w);
        desc->setMaxLength(40);
        // The Com and Lpt pages have separate controls for the same driver fields, so each needs
        // its own name; refresh fills both sets.
        add(com ? QStringLiteral("ID_CommDesc") : QStringLiteral("ID_LptDesc"), desc, QStringLiteral("Description"));
        // Taken when editing ends, not per key.
        connect(desc, &QLineEdit::editingFinished, this, [this, desc] { editDriver(QStringLiteral("Description"), desc->text()); });
        // This box is not attached to m_prompts like the name box. Its mouse releases go to
        // eventFilter, which asks on the keyboard and stores the answer itself.
        desc->installEventFilter(this);
        line(QStringLiteral("Description"), desc);
        auto *name = new QLabel(w);
        add(com ? QStringLiteral("ID_CommName") : QStringLiteral("ID_LptName"), name, QStringLiteral("Port Name"));
        line(QStringLiteral("Port Name"), name);
        auto *type = new QComboBox(w);
        add(com ? QStringLiteral("ID_PrCType") : QStringLiteral("ID_PrPType"), type, QStringLiteral("Printer"));
        connect(type, &QComboBox::activated, this, [this, type](int) { editDriver(QStringLiteral("Type"), type->currentText()); });
        line(QStringLiteral("Printer"), type);
        if (com) {
            auto *baud = new QComboBox(w);
            baud->addItems(m_hw.BaudRates());
            add(QStringLiteral("ID_BaudRate"), baud, QStringLiteral("Baud Rate"));
            connect(baud, &QComboBox::activated, this, [this, baud](int) { editDriver(QStringLiteral("Baud"), baud->currentText()); });
            line(QStringLiteral("Baud Rate"), baud);
            auto *flow = new QCheckBox(QStringLiteral("Hardware Flow Control"), w);
            add(QStringLiteral("ID_CommHWFlow"), flow, QStringLiteral("Hardware Flow Control"));
            // Uses clicked and not toggled, as setChecked in refresh does not emit it.
            connect(flow, &QCheckBox::clicked, this, [this](bool on) {
                editDriver(QStringLiteral("Flow"), on ? QStringLiteral("1") : QStringLiteral("0"));
            });
            g->addWidget(flow, row++, 0, 1, 2);
        }
        g->addWidget(new QLabel(QStringLiteral("If this printer stops printing"), w), row++, 0, 1, 2);
        auto *redir = new QComboBox(w);
        add(com ? QStringLiteral("ID_ComRedir") : QStringLiteral("ID_LptRedir"), redir, QStringLiteral("Redirect To"));
        connect(redir, &QComboBox::activated, this, [this, redir](int) { editDriver(QStringLiteral("Redirect"), redir->currentText()); });
        line(QStringLiteral("Redirect To"), redir);
        if (com) {
            auto *test = new QPushButton(QStringLiteral("Test Message"), w);
            add(QStringLiteral("RzBitBtn1"), test, QStringLiteral("Test Message"));
            connect(test, &QPushButton::clicked, this, [this] { guarded("TfHardware.TestMessage", [&] { m_hw.TestMessage(); }); });
            g->addWidget(test, row++, 1);
        }
    } else {
        g->addWidget(new QLabel(QStringLiteral("File Configuration"), w), row++, 0, 1, 2);
    }
    // By now row is the first free one; giving it the stretch keeps the controls together at the
    // top.
    g->setRowStretch(row, 1);
    return w;
}

// Changes one named field of the driver being edited. The printer list is rebuilt in the model
// only when Edit returns true, but the widgets are refreshed either way.
void TfHardware::editDriver(const QString &Field, const QString &Value)
{
    guarded("TfHardware.EditPrinter", [&] {
        if (m_hw.Edit(Field, Value))
            m_hw.RefreshPrinters();
    });
}

void TfHardware::build()
{
    setObjectName(QStringLiteral("fHardware"));
    setWindowTitle(QStringLiteral("Hardware Setup Options"));
    auto *layout = new QVBoxLayout(this);
    Pages1 = new QTabWidget(this);
    Pages1->setObjectName(QStringLiteral("Pages1"));
    layout->addWidget(Pages1);
    // These maps serve only while the page is being built. The place and text helpers hold them by
    // reference, so neither helper may be captured by a signal handler.
    QHash<QString, QGridLayout *> grids;
    QHash<QString, int> rows;
    for (const QString &tab : HardwareTabs) {
        auto *page = new QWidget(Pages1);
        page->setObjectName(tab);
        grids.insert(tab, new QGridLayout(page));
        Pages1->addTab(page, tab);
    }
    const auto place = [&](const QString &Tab, QWidget *W, const QString &Caption) {
        QGridLayout *g = grids.value(Tab);
        // Indexing creates a missing entry as 0, so a tab's first control goes into row 0. An
        // empty caption makes the widget span both columns, which suits check boxes and buttons
        // that carry their own text.
        int &row = rows[Tab];
        if (Caption.isEmpty()) {
            g->addWidget(W, row++, 0, 1, 2);
        } else {
            g->addWidget(new QLabel(Caption, g->parentWidget()), row, 0);
            g->addWidget(W, row++, 1);
        }
    };
    const auto text = [&](const QString &Tab, const QString &Text) {
        auto *l = new QLabel(Text, grids.value(Tab)->parentWidget());
        l->setWordWrap(true);
        place(Tab, l, QString());
    };

    // Printer Driver.
    {
        QWidget *page = grids.value(HardwareTabs[0])->parentWidget();
        ID_Driver = new QStackedWidget(page);
        ID_Driver->setObjectName(QStringLiteral("ID_Driver"));
        for (const QString &p : {QStringLiteral("New"), QStringLiteral("Com"), QStringLiteral("Lpt"), QStringLiteral("File")})
            ID_Driver->addWidget(buildDriverPage(p));
        place(HardwareTabs[0], ID_Driver, QString());
    }
    // Comms Ports.
    {
        text(HardwareTabs[1], QStringLiteral("Select hardware items to scan for availability"));
        for (const QString &port : THardware::CommPorts() + THardware::LptPorts()) {
            auto *b = new QCheckBox(port, grids.value(HardwareTabs[1])->parentWidget());
            add(QStringLiteral("ID_Av") + port, b, port);
            connect(b, &QCheckBox::toggled, this, [this, port](bool on) {
                guarded("TfHardware.TickPort", [&] { m_hw.TickPort(port, on); });
            });
            place(HardwareTabs[1], b, QString());
        }
        auto *usage = new QListWidget(grids.value(HardwareTabs[1])->parentWidget());
        add(QStringLiteral("ID_PortUsage"), usage, QStringLiteral("Port usage"));
        place(HardwareTabs[1], usage, QString());
    }
    // Receipt Printer, Kitchen Printers, Cash Drawers, Scanner and Rear Display: the settings in
    // their tabs, the device port lists among them.
    const QStringList order{
        "ID_PrPort1",     "ID_PrOut1",      "ID_PrPort2",      "ID_PrOut2",        "ID_ValidBaud",
        "ID_ScalePort",   "ID_ScaleBaud",   "ID_ScaleMode",    "ID_ScaleCommsMode", "ID_KPPort1",
        "ID_KPOut1",      "ID_KPPort2",     "ID_KPOut2",       "ID_KPPort3",       "ID_KPOut3",
        "ID_KPPort4",     "ID_KPOut4",      "ID_KPPort5",      "ID_KPOut5",        "ID_KPBefore",
        "ID_KPAfter",     "ID_KPCut",       "ID_NoCashDraw",   "ID_OptOpenDraw",   "ID_Drawer1",
        "ID_EftComms",    "ID_PEPrefix",    "ID_PEPrefix2",    "ID_PEPLUStart",    "ID_PEPLULength",
        "ID_PEPriceStart", "ID_PEPriceLength", "ID_ScanEnabled", "ID_ScanPort",     "ID_ScanBaud",
        "ID_UseRearDisplay", "ID_RearDispPort", "ID_RearDispType", "ID_rdEndOfSale", "ID_rdClosedTerminal",
        "ID_RearBaud"};
    // Each name gets its widget from one of three sources: the device table, the two enable boxes,
    // or buildSetting when w is still null. Within a tab, controls appear in the order of the list
    // above.
    for (const QString &name : order) {
        QString tab = hardwareTabOf(name);
        QWidget *w = nullptr;
        for (const HardwareDeviceControl &d : HardwareDevices)
            if (name == QLatin1String(d.Name)) {
                tab = QLatin1String(d.Tab);
                w = buildDevice(d.D, name, grids.value(tab)->parentWidget());
            }
        // These two boxes switch a device on or off through Enable, where an ordinary check box
        // would store "1" or "0" through Set.
        if (name == u"ID_ScanEnabled" || name == u"ID_UseRearDisplay") {
            const THardware::Device d = name == u"ID_ScanEnabled" ? THardware::Device::Scanner : THardware::Device::Rear;
            auto *b = new QCheckBox(THardware::Caption(name), grids.value(tab)->parentWidget());
            add(name, b);
            connect(b, &QCheckBox::toggled, this, [this, d](bool on) {
                guarded("TfHardware.Enable", [&] { m_hw.Enable(d, on); });
            });
            w = b;
        }
        if (!w)
            w = buildSetting(name, grids.value(tab)->parentWidget());
        place(tab, w, qobject_cast<QCheckBox *>(w) ? QString() : THardware::Caption(name));
        // The test button and its result are placed right after this setting, so moving the name
        // in the list moves them too.
        if (name == u"ID_ScaleCommsMode") {
            auto *weigh = new QPushButton(QStringLiteral("Test Scale Now"), grids.value(tab)->parentWidget());
            add(QStringLiteral("CM_Weigh"), weigh, QStringLiteral("Test Scale Now"));
            auto *result = new QLabel(QStringLiteral("Untested"), grids.value(tab)->parentWidget());
            add(QStringLiteral("ID_TestWeight"), result, QStringLiteral("Test weight"));
            connect(weigh, &QPushButton::clicked, this, [this] {
                guarded("TfHardware.TestScale", [&] { m_hw.TestScale(); });
            });
            place(tab, weigh, QString());
            place(tab, result, QString());
        }
    }
    text(QStringLiteral("Scanner"), QStringLiteral("Price embed barcodes are assumed to be 13 characters long."));
    text(QStringLiteral("Cash Drawers"),
         QStringLiteral("Each of the clerks can be set up with their own drawer in the clerk settings screen. If no "
                        "drawer is selected against a clerk then the drawer selected here will be used for that clerk. "));
    text(QStringLiteral("Cash Drawers"),
         QStringLiteral("The rest of the EFTPOS settings can be found on the EFTPOS tab of the Payment setup screen."));
    // The model reports the weight through this callback. The repaint draws the label at once, so
    // text sent while the click handler is still running shows before control returns to the event
    // loop.
    m_hw.OnTestWeight = [this](const QString &Text) {
        if (auto *l = qobject_cast<QLabel *>(m_controls.value(QStringLiteral("ID_TestWeight")))) {
            l->setText(Text);
            l->repaint();
        }
    };

    // All Printers.
    {
        const QString tab = QStringLiteral("All Printers");
        QWidget *page = grids.value(tab)->parentWidget();
        text(tab, QStringLiteral("These are the current printer associations"));
        auto *list = new QListWidget(page);
        add(QStringLiteral("ID_Printers"), list, QStringLiteral("Printers"));
        place(tab, list, QString());
        PrinterGrid = new QTableWidget(0, 4, page);
        PrinterGrid->setObjectName(QStringLiteral("PrinterGrid"));
        PrinterGrid->setAccessibleName(QStringLiteral("Printers and their locations"));
        PrinterGrid->setHorizontalHeaderLabels({"Name", "Description", "Redirect", "Location"});
        PrinterGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
        PrinterGrid->setSelectionMode(QAbstractItemView::SingleSelection);
        PrinterGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        PrinterGrid->verticalHeader()->hide();
        // The item may be used only inside the action: the refresh that follows replaces the
        // table's items and deletes this one.
        connect(PrinterGrid, &QTableWidget::cellClicked, this, [this](int row, int) {
            const QTableWidgetItem *item = PrinterGrid->item(row, 0);
            if (item)
                guarded("TfHardware.PrinterGrid", [&] { m_hw.SelectPrinter(item->text()); });
        });
        place(tab, PrinterGrid, QString());
        // Action is copied into the connection because the function object passed in is gone once
        // this call returns.
        const auto button = [&](const QString &Name, const QString &Caption, const std::function<void()> &Action) {
            auto *b = new QPushButton(Caption, page);
            add(Name, b, Caption);
            connect(b, &QPushButton::clicked, this, [this, Action] { guarded("TfHardware.Printers", Action); });
            place(tab, b, QString());
        };
        button(QStringLiteral("CM_AllAddNew"), QStringLiteral("Add New Printer"), [this] { m_hw.AddNewPrinter(); });
        button(QStringLiteral("CM_AllDelete"), QStringLiteral("Delete Printer"), [this] { m_hw.DeletePrinter(); });
        button(QStringLiteral("CM_AllEdit"), QStringLiteral("View / Edit Printer"), [this] { m_hw.ViewSelected(); });
    }
    // The row count is the index just past the last row used, so the spare height collects below
    // the controls.
    for (QGridLayout *g : std::as_const(grids))
        g->setRowStretch(g->rowCount(), 1);
    ColourPageTabs(Pages1);
    // Connected last on purpose: adding the first tab already emits currentChanged, and refresh
    // would then look up controls that did not exist yet.
    connect(Pages1, &QTabWidget::currentChanged, this, [this](int index) {
        if (!m_showing)
            tabChanged(index);
    });
    resize(760, 600);
}

// The four tabs that show printers or printer ports have the model reread its printers first; the
// others just redraw. It calls RunGuarded directly, so the beep for invalid_argument in guarded
// does not apply here.
void TfHardware::tabChanged(int Index)
{
    const QString tab = Pages1->tabText(Index);
    RunGuarded("TfHardware.Tab", [&] {
        if (tab == u"Kitchen Printers" || tab == u"Receipt Printer" || tab == u"Cash Drawers" || tab == u"All Printers")
            m_hw.RefreshPrinters();
    }, &m_ui);
    refresh();
}

// Takes the exact caption, so "Comms Ports" gives index 1, and throws invalid_argument for an
// unknown one. Qt emits no currentChanged when the tab is already current, so that case calls
// tabChanged itself to get the same update.
void TfHardware::ShowTab(const QString &Caption)
{
    const int i = HardwareTabs.indexOf(Caption);
    if (i < 0)
        throw std::invalid_argument("No tab " + Caption.toStdString());
    if (Pages1->currentIndex() == i)
        tabChanged(i);
    else
        Pages1->setCurrentIndex(i);
}

// Copies the model into the widgets. Several lookups below use the control without a null check,
// so build must have run and the names must match those given to add.
void TfHardware::refresh()
{
    // The earlier value is put back at the end, so a call made while the flag is already set does
    // not clear it for the caller.
    const bool was = m_showing;
    m_showing = true;
    for (const QString &port : THardware::CommPorts() + THardware::LptPorts())
        if (auto *b = qobject_cast<QCheckBox *>(m_controls.value(QStringLiteral("ID_Av") + port)))
            b->setChecked(m_hw.PortTicked(port));
    if (auto *usage = qobject_cast<QListWidget *>(m_controls.value(QStringLiteral("ID_PortUsage")))) {
        usage->clear();
        usage->addItems(THardware::PortUsageLines());
    }
    for (const QString &name : m_hw.SettingNames()) {
        // A setting with no control gives null, fails the three casts and is passed over.
        QWidget *w = m_controls.value(name);
        const QString value = m_hw.Get(name);
        if (auto *b = qobject_cast<QCheckBox *>(w)) {
            b->setChecked(value == u"1");
        } else if (auto *c = qobject_cast<QComboBox *>(w)) {
            const QStringList choices = m_hw.Choices(name);
            QString shown = value;
            if (THardware::SettingKind(name) == u"list") {
                // A stored number selects its entry.
                bool number = false;
                const int n = value.toInt(&number);
                // For these three the stored value is an index into the choices: "1" shows the
                // second one. Text that is no number, or an index past the end, gives an empty
                // string and so no choice. Other lists show the stored text itself.
                if (name == u"ID_ScaleMode" || name == u"ID_ScaleCommsMode" || name == u"ID_RearDispType")
                    shown = number ? choices.value(n) : QString();
            }
            fillCombo(c, choices, shown);
        } else if (auto *e = qobject_cast<QLineEdit *>(w)) {
            // Writing the same text again would move the cursor to the end while the user is
            // typing in the middle.
            if (e->text() != value)
                e->setText(value);
        }
    }
    for (auto it = m_deviceLists.cbegin(); it != m_deviceLists.cend(); ++it) {
        const auto d = THardware::Device(it.key());
        fillCombo(it.value(), m_hw.Items(d), m_hw.ShownPort(d));
    }
    qobject_cast<QCheckBox *>(m_controls.value(QStringLiteral("ID_ScanEnabled")))
        ->setChecked(m_hw.Enabled(THardware::Device::Scanner));
    qobject_cast<QCheckBox *>(m_controls.value(QStringLiteral("ID_UseRearDisplay")))
        ->setChecked(m_hw.Enabled(THardware::Device::Rear));
    qobject_cast<QLabel *>(m_controls.value(QStringLiteral("ID_TestWeight")))->setText(m_hw.TestWeight());

    // Printers.
    const TTextGrid &grid = m_hw.Grid();
    // Row 0 of the model's grid is left out, as the table has its own header. With three grid rows
    // the table gets two, and grid row 1 goes to table row 0; an empty grid gives 0 and not -1.
    PrinterGrid->setRowCount(std::max(0, grid.RowCount() - 1));
    for (int r = 1; r < grid.RowCount(); ++r)
        for (int c = 0; c < 4; ++c)
            PrinterGrid->setItem(r - 1, c, new QTableWidgetItem(grid.Cell(c, r)));
    for (int r = 1; r < grid.RowCount(); ++r)
        if (grid.Cell(0, r).trimmed() == m_hw.SelectedPrinter())
            PrinterGrid->selectRow(r - 1);
    auto *printers = qobject_cast<QListWidget *>(m_controls.value(QStringLiteral("ID_Printers")));
    printers->clear();
    printers->addItems(m_hw.PrinterNames());
    m_controls.value(QStringLiteral("CM_AllEdit"))->setEnabled(m_hw.EditEnabled());
    m_controls.value(QStringLiteral("CM_AllDelete"))->setEnabled(m_hw.EditEnabled());

    // The driver notebook.
    ID_Driver->setEnabled(m_hw.NotebookEnabled());
    const QString page = m_hw.NotebookPage();
    // If no page has that name, the page shown now stays.
    for (int i = 0; i < ID_Driver->count(); ++i)
        if (ID_Driver->widget(i)->objectName() == page)
            ID_Driver->setCurrentIndex(i);
    fillCombo(qobject_cast<QComboBox *>(m_controls.value(QStringLiteral("ID_DriverType"))), m_hw.DriverTypes(),
         m_hw.DriverType());
    fillCombo(qobject_cast<QComboBox *>(m_controls.value(QStringLiteral("ID_DriverPort"))), m_hw.DriverPorts(),
         m_hw.DriverPort());
    qobject_cast<QLabel *>(m_controls.value(QStringLiteral("ID_DriverNameOut")))->setText(m_hw.DriverNameOut());
    // The box and label names follow a pattern, giving "ID_CommDesc" and "ID_LptDesc", but the
    // combo box names do not and are written out.
    for (const bool com : {true, false}) {
        const QString p = com ? QStringLiteral("Comm") : QStringLiteral("Lpt");
        auto *desc = qobject_cast<QLineEdit *>(m_controls.value(QStringLiteral("ID_") + p + QStringLiteral("Desc")));
        // A description being typed is not in the model until editing ends, so a refresh in
        // between would wipe it out.
        if (!desc->hasFocus())
            desc->setText(m_hw.Field(QStringLiteral("Description")));
        qobject_cast<QLabel *>(m_controls.value(QStringLiteral("ID_") + p + QStringLiteral("Name")))
            ->setText(m_hw.Field(QStringLiteral("PortName")));
        fillCombo(qobject_cast<QComboBox *>(m_controls.value(com ? QStringLiteral("ID_PrCType") : QStringLiteral("ID_PrPType"))),
             m_hw.PrinterTypes(), m_hw.Field(QStringLiteral("Type")));
        fillCombo(qobject_cast<QComboBox *>(m_controls.value(com ? QStringLiteral("ID_ComRedir") : QStringLiteral("ID_LptRedir"))),
             m_hw.RedirectList(), m_hw.Field(QStringLiteral("Redirect")));
    }
    fillCombo(qobject_cast<QComboBox *>(m_controls.value(QStringLiteral("ID_BaudRate"))), m_hw.BaudRates(),
         m_hw.Field(QStringLiteral("Baud")));
    qobject_cast<QCheckBox *>(m_controls.value(QStringLiteral("ID_CommHWFlow")))
        ->setChecked(m_hw.Field(QStringLiteral("Flow")) == u"1");
    // Goes to the driver page when the model asks for it. The flag is still set, so the
    // currentChanged handler does not call tabChanged, which would start another refresh inside
    // this one.
    if (m_hw.TakeTabSwitch())
        Pages1->setCurrentIndex(0);
    m_showing = was;
}

// Handles a release on either description box when the touch screen is on; other events go to the
// base class. An answer equal to the present text changes nothing.
bool TfHardware::eventFilter(QObject *watched, QEvent *event)
{
    // The description on a touch-screen store: the keyboard's answer ends the edit.
    if (event->type() == QEvent::MouseButtonRelease && m_store.GetTouchScreen()) {
        auto *e = qobject_cast<QLineEdit *>(watched);
        if (e && (e->objectName() == u"ID_CommDesc" || e->objectName() == u"ID_LptDesc")) {
            const QString answer = m_ui.KeyBoardText(e->text(), 40, QStringLiteral("Enter String"));
            if (answer != e->text()) {
                // The text is set here because refresh leaves a focused box alone, and the edit is
                // stored directly because setText does not emit editingFinished. The limit of 40
                // matches the box's own maximum length.
                e->setText(answer);
                editDriver(QStringLiteral("Description"), answer);
            }
            return true;
        }
    }
    return TfKavChild::eventFilter(watched, event);
}

void TfHardware::ShowChild()
{
    // Set while the model loads and the first tab is chosen, so the tab change does not trigger
    // its own update. One refresh afterwards fills the page before it is shown.
    m_showing = true;
    m_hw.Show();
    Pages1->setCurrentIndex(HardwareTabs.indexOf(QStringLiteral("All Printers")));
    m_showing = false;
    refresh();
    TfKavChild::ShowChild();
}

// The model closes first and may refuse with invalid_argument. That is turned into SilentAbort,
// and the base class call below is not reached, so the page's own closing does not go ahead. Other
// exceptions pass through unchanged and skip it as well.
void TfHardware::CloseChild()
{
    try {
        m_hw.Close();
    } catch (const std::invalid_argument &) {
        throw SilentAbort();
    }
    TfKavChild::CloseChild();
}

} // namespace norvik
