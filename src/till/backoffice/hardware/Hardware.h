#pragma once

#include "till/print/printer/PrinterPort.h"
#include "till/print/printer/StatusGrid.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace norvik {

class FoundationModules;
class ScaleReader;
class TPosPrinter;
class TDM;
class TIni;
class TLIni;
class TSettingRows;
class TStore;
class TillUi;

// The hardware setup of one terminal without windows: which ports exist, the device ports (scanner,
// scale, stub printer, customer display, EFTPOS) with their claims in the port registry, the
// printer lists (shown by description, stored by printer name), the plain device settings, the
// printers of PRNTPORT.DBF through the terminal print server (create, edit, delete) and the scale
// test. TfHardware shows it; saledrv drives it.
//
// Show loads every setting and claims the shown device ports under the devices' owner names; Close
// stores them and releases those claims so that the devices' own drivers can claim them. A device
// port that another owner holds is not chosen (the choice is undone without a message). Printer
// names and descriptions are checked against every row of PRNTPORT.DBF (all terminals), so the
// checks hold while the server is down; a refused name or description shows its box and changes
// nothing. Main thread only.
class THardware {
public:
    enum class Device { Scanner, Scale, Stub, Rear, EftPos };

    struct Parts {
        TIni &Ini;
        TLIni &LIni;
        TStore &Store;
        TillUi &Ui;
        TPrinterPorts &Ports;
        ScaleReader &Scale;
        // PRNTCODE.DBF's dataset (tPrntCode); null: no printer types.
        TDM *DM = nullptr;
        // The data folder (PRNTPORT.DBF).
        QString DataFolder;
        // The server's printer status lines ("PRINT¦STATUS¦GET"); empty when it cannot be reached.
        std::function<void(QList<QByteArray> &List)> PrinterStatus;
        // Sends "PRINT¦REDIRECT" (one line, time-out 3, failures not logged).
        std::function<void()> Redirect;
        // The receipt printer's test page.
        std::function<void()> PrintTestPage;
    };

    static constexpr const char *Owners[] = {"Barcode Scanner", "Scales", "Stub Printer", "Rear Display",
                                             "EFTPOS Connection"};
    static constexpr const char *NameTooLong =
        "A printer name can be at most 8 characters, its type letter included.";
    static constexpr const char *NameTaken = "A printer with this name already exists.";
    // UTF-8.
    static constexpr const char *IllegalName =
        "An illegal character \" \", \".\" or \"\u00A6\" was used in the printer name.";
    static constexpr const char *DescriptionInUse =
        "The printer description just entered is already in use. Please try another description.";
    static constexpr const char *EditDescriptionInUse = "The printer description is already in use.";

    // The parts of a started till: its settings, data module and server, its print server, print-job
    // component and scale.
    static Parts PartsOf(FoundationModules &F, TPrinterPorts &Ports, TPosPrinter &Printer, ScaleReader &Scale);

    explicit THardware(Parts P);
    ~THardware();
    THardware(const THardware &) = delete;
    THardware &operator=(const THardware &) = delete;

    // LoadHardware: the driver notebook on "New". Close: SaveHardware.
    void Show();
    void Close();
    bool Shown() const { return m_shown; }

    // ---- ports and devices
    static QStringList CommPorts() { return {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6"}; }
    static QStringList LptPorts() { return {"LPT1", "LPT2", "LPT3"}; }
    static QString OwnerOf(Device D) { return QLatin1String(Owners[int(D)]); }
    // "Scanner", "Scale", "Stub", "Rear", "EFTPOS" (any case); std::invalid_argument otherwise.
    static Device DeviceNamed(const QString &Name);

    // "Comms Ports": [Port] <port> written at once.
    void TickPort(const QString &Port, bool On);
    bool PortTicked(const QString &Port) const { return m_ticked.value(Port.toUpper()); }
    // "None", then every ticked COM port that no registry entry holds and that opens.
    QStringList FreePorts();
    // The drop-down opened: the owner's port released, the list refilled, the shown port kept (the
    // first entry when gone) and claimed again.
    QStringList DropDown(Device D);
    QStringList Items(Device D) const { return m_devices[int(D)].Items; }
    QString ShownPort(Device D) const { return m_devices[int(D)].Shown; }
    // An entry chosen (any text; the list need not hold it): see the class comment.
    void Choose(Device D, const QString &Port);
    // "Scanner Enabled" / "Use Rear Display" (std::invalid_argument for other devices).
    void Enable(Device D, bool On);
    bool Enabled(Device D) const;
    // The registry's entries, "<port>\t<owner>" ("Comms Ports").
    static QStringList PortUsageLines();

    // ---- plain settings by control name (ID_PrOut1, ID_ScaleMode, ID_PEPrefix...)
    QStringList SettingNames() const;
    const TSettingRows &Rows() const { return *m_rows; }
    QString Get(const QString &Name) const;
    // The lists' texts: outputs, bauds, modes by number or by their text after "="; printer lists
    // (ID_PrPort1, ID_KPPort1..5, ID_Drawer1) by description, stored at once as the printer name.
    // std::invalid_argument for an unknown name or a text the list does not hold.
    void Set(const QString &Name, const QString &Value);
    // "list", "check", "number" or "text"; empty for an unknown name.
    static QString SettingKind(const QString &Name);
    // The caption a control is labelled with.
    static QString Caption(const QString &Name);
    // A list control's entries (empty for a box).
    QStringList Choices(const QString &Name) const;

    // ---- printers ("All Printers", "Printer Driver")
    // Refills the grid (title row "Name", "Description", "Redirect", "Location") and the lists.
    void RefreshPrinters();
    const TTextGrid &Grid() const { return m_grid; }
    // "<name> <description>" of every printer.
    QStringList PrinterNames() const { return m_printerNames; }
    // The printer lists: "Receipt", "Kitchen1".."Kitchen5" ("Kitchen" = 1), "Drawer".
    QStringList PrinterList(const QString &Which) const;
    static QString PrinterListControl(const QString &Which);
    // A grid row chosen (by printer name; false when no row has it).
    bool SelectPrinter(const QString &Name);
    QString SelectedPrinter() const;
    bool EditEnabled() const { return m_editEnabled; }
    // "View / Edit Printer": the selected printer shown with the tab switch.
    void ViewSelected();
    void AddNewPrinter();
    QStringList DriverTypes() const { return m_driverTypes; }
    QString DriverType() const { return m_driverType; }
    void SetDriverType(const QString &Text);
    QStringList DriverPorts() const { return m_driverPorts; }
    QString DriverPort() const { return m_driverPort; }
    void SetDriverPort(const QString &Port);
    void SetDriverName(const QString &Text);
    QString DriverNameOut() const { return QStringLiteral("=> ") + m_typeLetter + m_driverName; }
    // "Create": the new printer's name when made; empty when refused (after its box).
    QString Create();
    // The notebook: "New", "Com", "Lpt" or "File", and whether it is enabled.
    QString NotebookPage() const { return m_page; }
    bool NotebookEnabled() const { return m_notebookEnabled; }
    // "Printer Driver" was asked to show (and forgets it).
    bool TakeTabSwitch();
    void ShowPrinterRecord(const QString &Name, bool SwitchTab);
    const TPortRecord &Record() const { return m_record; }
    // The printer types: "" then every NAME of PRNTCODE.DBF.
    QStringList PrinterTypes() const { return m_types; }
    QStringList BaudRates() const;
    // The redirect list: "None" then the descriptions.
    QStringList RedirectList() const;
    // The "Com"/"Lpt" fields shown: "Description", "PortName", "Type", "Baud", "Flow" ("1"/"0"),
    // "Redirect" (a description or "None").
    QString Field(const QString &Name) const { return m_fields.value(Name); }
    // An edit of one field, applied as the Part's edit handler: false when refused (box shown,
    // nothing saved) or nothing changed.
    bool Edit(const QString &FieldName, const QString &Value);
    // "Delete Printer" of the selected row (asked first); true when deleted.
    bool DeletePrinter();

    // ---- scale test and test message
    // "Test Scale Now": the result text shown (also kept in TestWeight).
    QString TestScale();
    QString TestWeight() const { return m_testWeight; }
    // Shown before the reading (". . .") so the page can repaint.
    std::function<void(const QString &Text)> OnTestWeight;
    void TestMessage();

private:
    struct DeviceState {
        QStringList Items;
        QString Shown;
        bool Enabled = true;
    };
    void loadHardware();
    void saveHardware();
    void fillDevice(Device D, const QString &Stored);
    void claim(Device D, const QString &Port);
    void release(Device D);
    void loadTypes();
    QList<TPortRecord> tableRows() const;
    QString nameOfDescription(const QString &Description) const;
    QString descriptionOfName(const QString &Name) const;
    QString storedPrinterKey(const QString &Control) const;
    void refreshPrinterList(const QString &Control);
    QString location() const;
    void redirect();

    Parts m_p;
    std::unique_ptr<TSettingRows> m_rows;
    QHash<QString, QString> m_values;
    QHash<QString, bool> m_ticked;
    DeviceState m_devices[5];
    QHash<QString, QStringList> m_printerLists;
    TTextGrid m_grid{4};
    QStringList m_printerNames;
    int m_selectedRow = -1;
    bool m_editEnabled = false;
    bool m_shown = false;

    QString m_page = QStringLiteral("New");
    bool m_notebookEnabled = true;
    bool m_tabSwitch = false;
    QStringList m_xDriver;
    QStringList m_driverTypes;
    QString m_driverType;
    QStringList m_driverPorts;
    QString m_driverPort;
    QString m_driverName;
    QString m_typeLetter = QStringLiteral("F");
    QStringList m_types;
    TPortRecord m_record;
    QString m_recordName;
    QHash<QString, QString> m_fields;
    bool m_loading = false;
    QString m_testWeight = QStringLiteral("Untested");
};

} // namespace norvik
