#pragma once

#include "ChildForm.h"
#include "core/base/Currency.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <functional>

class QFrame;
class QIODevice;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace norvik {

class HubSettings;
class TIni;
class TStore;
class TillUi;

// The modal on-screen keyboard through which the till asks for money, numbers, percentages,
// clerk IDs and texts. Always stand-alone and modal; a physical keyboard works in it too.
class TfKeyBoard : public TfKavChild {
    Q_OBJECT

public:
    enum Mode { kbMoney = 0, kbNumber = 1, kbText = 2, kbPercent = 3, kbClerk = 4 };
    static constexpr int QuickKeys = 10;

    explicit TfKeyBoard(QWidget *owner = nullptr);
    ~TfKeyBoard() override;

    // The entry, cut to the clerk code when it is long enough (a swiped card); empty when cancelled.
    // CancelKey adds a Cancel key (an ID that may be given up with a tap, a manager's for a right).
    QString GetClerkNumber(const QString &Value, bool PassWord, const QString &Title, bool CancelKey = false);
    // An empty entry gives 0; the starting value when cancelled.
    Currency GetFloat(bool AllowNegative, const QString &Title, Currency Value);
    // Options bit 0: quick values by name only; bit 1: quick values and Cancel only.
    Currency GetMoney(const QString &Title, const QStringList &Quick, int Options, Currency Value);
    Currency GetPercent(bool AllowNegative, const QString &Title, bool NamesOnly, bool Wide,
                        const QStringList &Quick, Currency Value);
    // An empty text when cancelled.
    QString GetText(const QString &TextIn, int MaxLength, bool AllowCancel, const QString &Title);
    // As GetText while the barcode scanner types into the entry.
    QString GetTextOrScan(const QString &TextIn, int MaxLength, bool AllowCancel, const QString &Title);
    // Masked, no Cancel; upper-cased.
    QString GetPassword(const QString &TextIn, int MaxLength, const QString &Title);
    // As GetText with "Mult": MultFlag and MultNumber tell whether it ended the prompt.
    QString GetTextWithMult(const QString &TextIn, int MaxLength, bool AllowCancel, const QString &Title);

    // How the last prompt ended.
    bool cancelled() const { return m_cancelled; }
    bool QuickPicked = false;
    int QuickIndex = -1;
    bool MultFlag = false;
    Currency MultNumber;

    // The typing rules of one key (digit, letter or the "00" key).
    void TypeText(const QString &text);
    // Bytes from the scanner: CR accepts, other control bytes are dropped, the rest typed.
    void TypeScannedBytes(const QByteArray &bytes);
    void ToggleMinus();
    void DeleteKey();
    void MoveCaret(int step);
    void Accept();
    void Cancel();
    // Escape cancels where Cancel shows, and always on the clerk keypad.
    bool EscapeCancels() const;
    Mode EntryMode() const { return m_mode; }
    QLineEdit *Entry() const { return m_entry; }

    // The scanner of GetTextOrScan: a readable device for the port (owner "Barcode Scanner") or
    // null; the keyboard deletes it after the prompt. None set: no scanner.
    using ScannerOpener = std::function<QIODevice *(const QString &Owner, const QString &Port, int Baud)>;
    void SetScannerOpener(ScannerOpener opener) { m_scannerOpener = std::move(opener); }
    // The terminal's scanner settings (Scanner:Enabled, Port, Baud); none set: no scanner.
    struct ScannerSetting {
        bool enabled = false;
        QString port;
        int baud = 0;
    };
    void SetScannerSettings(std::function<ScannerSetting()> source) { m_scannerSettings = std::move(source); }

    // The till behind the keyboard: beeps through Ui, the scanner settings of Store, where a swiped
    // clerk code sits (Ini's clerk start and length), the places of money shown (Settings). Without
    // one: no beeps, no scanner, the code from character 2, 5 long, money with 2 places. The objects
    // outlive the keyboard.
    void SetTill(TillUi &Ui, TIni &Ini, TStore &Store, HubSettings &Settings);

    // Good (true) and bad beeps; none set: silent.
    std::function<void(bool good)> OnBeep;

    QStackedWidget *Book;
    QWidget *NumericPanel;
    QWidget *AlphaPanel;
    QLabel *ID_Cap0;
    QLabel *ID_Cap1;
    QLineEdit *ID_NumEdit;
    QLineEdit *ID_AlphaEdit;
    QFrame *NumBarTop;
    QFrame *NumBarBottom;
    QFrame *AlphaBarTop;
    QFrame *AlphaBarBottom;
    QPushButton *SB_Minus;
    QPushButton *SB_00;
    QPushButton *SB_Point;
    QPushButton *CM_NumDel;
    QPushButton *CM_NumOK;
    QPushButton *SpeedButton53; // Cancel of the numeric page
    QList<QPushButton *> SpeedButtonS; // the quick keys, tags 0 to 9
    QPushButton *Caps;
    QPushButton *CM_Cancel;
    QPushButton *CM_CharDel;
    QPushButton *sbMult;
    QPushButton *CM_Enter;
    QWidget *KeyPad;
    QWidget *QuickPanel;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildNumeric();
    void buildAlpha();
    QPushButton *key(QWidget *parent, const QString &name, const QString &caption, QRect geometry);
    void typeKey(const QString &text);
    void setMasked(bool masked);
    void setQuickValues(const QStringList &quick, bool namesOnly, bool wide);
    void pickQuick(int index);
    void pressMult();
    // Shows the page modally with the entry selected; false when cancelled.
    bool run(QWidget *page, const QString &title, const QString &entry, int maxLength);
    void beep(bool good);
    QString quickValue(int index) const;

    Mode m_mode = kbText;
    QLineEdit *m_entry = nullptr;
    bool m_cancelled = false;
    QStringList m_quick;
    int m_numericWidth = 448;
    ScannerOpener m_scannerOpener;
    std::function<ScannerSetting()> m_scannerSettings;
    TIni *m_ini = nullptr;
    HubSettings *m_settings = nullptr;
};

// The till's keyboard while the start screen lives; null before and after.

} // namespace norvik
