/*
 * Asks the clerk for a number, an amount, a percentage or a text on one reusable modal window with
 * a numeric and an alpha page. Each Get method sets the mode and the visible keys, then calls run,
 * which shows the page and tells whether the entry was accepted; the method then reads the field
 * back. Characters from screen keys, the hardware keyboard and a scanner all pass through
 * TypeText, which keeps the "$" or "%" of the mode in place. Mode, key visibility, masking and
 * width are shared between questions, so a method that changes them must set or restore them for
 * the next one.
 */
#include "KeyBoard.h"
#include "till/foundation/base/MoneyText.h"

#include "core/base/Cp1252.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/TillUi.h"
#include "widgets/FormLook.h"

#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QIODevice>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <memory>

namespace norvik {


namespace {

constexpr quint32 BarColour = 9981440;
constexpr quint32 MaskedBarColour = 3937500;
constexpr int NumericWidth = 305;
constexpr int NumericPlainWidth = 448;
constexpr int NumericQuickWidth = 604;
constexpr int NumericHeight = 440;
constexpr int AlphaWidth = 649;
constexpr int AlphaHeight = 361;
constexpr int QuickKeyWidth = 132;
constexpr int QuickWideWidth = 268;
constexpr int QuickKeyHeight = 64;

void paintBar(QFrame *bar, quint32 bgr)
{
    QPalette p = bar->palette();
    p.setColor(QPalette::Window, fromBgr(bgr));
    bar->setPalette(p);
}

QFrame *makeBar(QWidget *parent, const QString &name, QRect geometry)
{
    auto *bar = new QFrame(parent);
    bar->setObjectName(name);
    // Without this the frame would not paint its Window colour, and paintBar would have no visible
    // effect.
    bar->setAutoFillBackground(true);
    bar->setGeometry(geometry);
    paintBar(bar, BarColour);
    return bar;
}

// Object names of the alpha page's character keys: Key_A, Key_1, Key_Comma.
QString keyName(QChar ch)
{
    switch (ch.unicode()) {
    case u',':
        return QStringLiteral("Key_Comma");
    case u'.':
        return QStringLiteral("Key_Point");
    case u'?':
        return QStringLiteral("Key_Query");
    case u'@':
        return QStringLiteral("Key_At");
    default:
        return QStringLiteral("Key_") + ch;
    }
}

// False means the text is not an amount; callers must then not rely on out. Blanks around the
// number are ignored.
bool convert(const QString &text, Currency &out)
{
    return Currency::tryParse(text.trimmed().toStdString(), out);
}

} // namespace

TfKeyBoard::TfKeyBoard(QWidget *owner)
    : TfKavChild(owner)
{
    setObjectName(QStringLiteral("fKeyBoard"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setModal(true);
    setFont(formFont(QStringLiteral("Arial"), 14, true));
    Book = new QStackedWidget(this);
    Book->setObjectName(QStringLiteral("Book"));
    buildNumeric();
    buildAlpha();
    // The stacked widget becomes the parent of both pages, which were built without one, and so
    // owns them.
    Book->addWidget(NumericPanel);
    Book->addWidget(AlphaPanel);
    // The window's cancel action follows the same rule as Escape in the entry fields: it does
    // nothing while the question offers no way out.
    SetCancelAction([this] {
        if (EscapeCancels())
            Cancel();
    });
}

TfKeyBoard::~TfKeyBoard() = default;

// Connects the keyboard to the till. Ui and Store are captured by reference and Ini and Settings
// kept as pointers, so all four must outlive this object. Without this call there is no beep and
// no scanner, clerk numbers are cut with the defaults 2 and 5, and money is formatted without
// settings.
void TfKeyBoard::SetTill(TillUi &Ui, TIni &Ini, TStore &Store, HubSettings &Settings)
{
    OnBeep = [&Ui](bool good) { good ? Ui.GoodBeep() : Ui.BadBeep(); };
    // Read afresh for each GetTextOrScan, so a change of the scanner settings applies from the
    // next question.
    m_scannerSettings = [&Store] {
        return ScannerSetting{Store.GetScannerEnabled(), Store.GetScannerPort(), Store.GetScannerBaud()};
    };
    m_ini = &Ini;
    m_settings = &Settings;
}

QPushButton *TfKeyBoard::key(QWidget *parent, const QString &name, const QString &caption, QRect geometry)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAccessibleName(caption);
    b->setGeometry(geometry);
    // A tapped key must not take the focus: the entry field keeps it, together with its caret and
    // selection, and hardware keys still reach eventFilter.
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoDefault(false);
    return b;
}

void TfKeyBoard::buildNumeric()
{
    NumericPanel = new QWidget;
    NumericPanel->setObjectName(QStringLiteral("NumericPanel"));
    KeyPad = new QWidget(NumericPanel);
    KeyPad->setObjectName(QStringLiteral("KeyPad"));
    KeyPad->setGeometry(0, 0, 300, NumericHeight);
    ID_Cap0 = new QLabel(KeyPad);
    ID_Cap0->setObjectName(QStringLiteral("ID_Cap0"));
    ID_Cap0->setGeometry(8, 8, 290, 26);
    NumBarTop = makeBar(KeyPad, QStringLiteral("NumBarTop"), QRect(8, 38, 290, 6));
    ID_NumEdit = new QLineEdit(KeyPad);
    ID_NumEdit->setObjectName(QStringLiteral("ID_NumEdit"));
    ID_NumEdit->setGeometry(8, 48, 290, 40);
    ID_NumEdit->setAlignment(Qt::AlignRight);
    ID_NumEdit->installEventFilter(this);
    NumBarBottom = makeBar(KeyPad, QStringLiteral("NumBarBottom"), QRect(8, 92, 290, 6));

    const QStringList rows[] = {{"7", "8", "9"}, {"4", "5", "6"}, {"1", "2", "3"}, {"0", "00", "."}};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c) {
            const QString cap = rows[r][c];
            const QRect g(8 + c * 98, 104 + r * 62, 92, 56);
            QString name = QStringLiteral("SB_") + cap;
            if (cap == QLatin1String("."))
                name = QStringLiteral("SB_Point");
            QPushButton *b = key(KeyPad, name, cap, g);
            connect(b, &QPushButton::clicked, this, [this, cap] { typeKey(cap); });
            // These two are remembered because GetClerkNumber hides them.
            if (cap == QLatin1String("00"))
                SB_00 = b;
            else if (cap == QLatin1String("."))
                SB_Point = b;
        }
    }
    SB_Minus = key(KeyPad, QStringLiteral("SB_Minus"), QStringLiteral("-"), QRect(8, 352, 92, 56));
    connect(SB_Minus, &QPushButton::clicked, this, &TfKeyBoard::ToggleMinus);
    CM_NumDel = key(KeyPad, QStringLiteral("CM_NumDel"), QStringLiteral("Delete"), QRect(106, 352, 92, 56));
    connect(CM_NumDel, &QPushButton::clicked, this, &TfKeyBoard::DeleteKey);
    CM_NumOK = key(KeyPad, QStringLiteral("CM_NumOK"), QStringLiteral("Accept"), QRect(204, 352, 92, 56));
    connect(CM_NumOK, &QPushButton::clicked, this, &TfKeyBoard::Accept);

    QuickPanel = new QWidget(NumericPanel);
    QuickPanel->setObjectName(QStringLiteral("QuickPanel"));
    QuickPanel->setGeometry(300, 0, NumericQuickWidth - 300, NumericHeight);
    for (int tag = 0; tag < QuickKeys; ++tag) {
        // Two columns, filled row by row: tag 3 is column 1 of row 1, at x = 148 and y = 80.
        QPushButton *b = key(QuickPanel, QStringLiteral("SpeedButtonS%1").arg(tag + 1), QString(),
                             QRect(8 + (tag % 2) * 140, 8 + (tag / 2) * 72, QuickKeyWidth, QuickKeyHeight));
        b->setProperty("Tag", tag);
        connect(b, &QPushButton::clicked, this, [this, tag] { pickQuick(tag); });
        SpeedButtonS << b;
    }
    SpeedButton53 = key(QuickPanel, QStringLiteral("SpeedButton53"), QStringLiteral("Cancel"),
                        QRect(8, 368, QuickKeyWidth, QuickKeyHeight));
    connect(SpeedButton53, &QPushButton::clicked, this, &TfKeyBoard::Cancel);
}

void TfKeyBoard::buildAlpha()
{
    AlphaPanel = new QWidget;
    AlphaPanel->setObjectName(QStringLiteral("AlphaPanel"));
    ID_Cap1 = new QLabel(AlphaPanel);
    ID_Cap1->setObjectName(QStringLiteral("ID_Cap1"));
    ID_Cap1->setGeometry(8, 6, 633, 24);
    AlphaBarTop = makeBar(AlphaPanel, QStringLiteral("AlphaBarTop"), QRect(8, 32, 633, 5));
    ID_AlphaEdit = new QLineEdit(AlphaPanel);
    ID_AlphaEdit->setObjectName(QStringLiteral("ID_AlphaEdit"));
    ID_AlphaEdit->setGeometry(8, 40, 633, 36);
    ID_AlphaEdit->installEventFilter(this);
    AlphaBarBottom = makeBar(AlphaPanel, QStringLiteral("AlphaBarBottom"), QRect(8, 80, 633, 5));

    // Gives the rectangle of a key on a grid of 58 by 53. A wider key also covers the gaps between
    // its columns: place(4, 0, 2) starts at x = 8, y = 304 and is 56 + 58 = 114 wide.
    auto place = [](int row, int col, int span = 1) {
        return QRect(8 + col * 58, 92 + row * 53, 56 + (span - 1) * 58, 48);
    };
    const QString rows[] = {QStringLiteral("1234567890"), QStringLiteral("QWERTYUIOP@"),
                            QStringLiteral("ASDFGHJKL,"), QStringLiteral("ZXCVBNM.?")};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < rows[r].size(); ++c) {
            const QChar ch = rows[r][c];
            QPushButton *b = key(AlphaPanel, keyName(ch), QString(ch), place(r, c));
            connect(b, &QPushButton::clicked, this, [this, ch] {
                // Caps is read at the moment of the tap, which is also why the key may be created
                // after this loop. With Caps up "Q" types "q"; digits and signs are the same
                // either way.
                typeKey(ch.isLetter() && !Caps->isChecked() ? QString(ch.toLower()) : QString(ch));
            });
        }
    }
    CM_CharDel = key(AlphaPanel, QStringLiteral("CM_CharDel"), QStringLiteral("Delete"), place(0, 10));
    connect(CM_CharDel, &QPushButton::clicked, this, &TfKeyBoard::DeleteKey);
    Caps = key(AlphaPanel, QStringLiteral("Caps"), QStringLiteral("Caps"), place(4, 0, 2));
    Caps->setCheckable(true);
    Caps->setChecked(true);
    QPushButton *left = key(AlphaPanel, QStringLiteral("CaretLeft"), QStringLiteral("<"), place(4, 2));
    connect(left, &QPushButton::clicked, this, [this] { MoveCaret(-1); });
    QPushButton *space = key(AlphaPanel, QStringLiteral("Space"), QStringLiteral("Space"), place(4, 3, 3));
    connect(space, &QPushButton::clicked, this, [this] { typeKey(QStringLiteral(" ")); });
    QPushButton *right = key(AlphaPanel, QStringLiteral("CaretRight"), QStringLiteral(">"), place(4, 6));
    connect(right, &QPushButton::clicked, this, [this] { MoveCaret(1); });
    CM_Enter = key(AlphaPanel, QStringLiteral("CM_Enter"), QStringLiteral("Enter"), place(4, 7, 2));
    connect(CM_Enter, &QPushButton::clicked, this, &TfKeyBoard::Accept);
    CM_Cancel = key(AlphaPanel, QStringLiteral("CM_Cancel"), QStringLiteral("Cancel"), place(3, 9, 2));
    connect(CM_Cancel, &QPushButton::clicked, this, &TfKeyBoard::Cancel);
    sbMult = key(AlphaPanel, QStringLiteral("sbMult"), QStringLiteral("Mult"), place(4, 9, 2));
    connect(sbMult, &QPushButton::clicked, this, &TfKeyBoard::pressMult);
    sbMult->hide();
}

void TfKeyBoard::beep(bool good)
{
    if (OnBeep)
        OnBeep(good);
}

void TfKeyBoard::typeKey(const QString &text)
{
    TypeText(text);
}

// Inserts text at the caret, replacing a selection, and puts the caret behind it. The sign of the
// mode is restored when the replaced text contained it. Does nothing before run has chosen a
// field.
void TfKeyBoard::TypeText(const QString &text)
{
    QLineEdit *e = m_entry;
    if (!e)
        return;
    const int maxLength = e->maxLength();
    if (e->text().size() >= maxLength) {
        beep(false);
        return;
    }
    beep(true);
    QString t = e->text();
    int caret = e->cursorPosition();
    if (e->hasSelectedText()) {
        const int from = e->selectionStart();
        t.remove(from, e->selectedText().size());
        caret = from;
    }
    int after = caret + int(text.size());
    if (m_mode == kbPercent) {
        if (t.endsWith(u'%')) {
            // The caret may not pass the percent sign: in "12%" with the caret at 3 it moves to 2,
            // and typing 5 gives "125%" with the caret at 3.
            caret = std::min(caret, int(t.size()) - 1);
            t.insert(caret, text);
            after = caret + int(text.size());
        } else {
            t.insert(caret, text + u'%');
        }
    } else if (m_mode == kbMoney && !t.startsWith(u'$')) {
        // With "$5.00" fully selected the text is now empty; typing 7 gives "7", then "$7", and
        // the caret moves one further for the added sign.
        t.insert(caret, text);
        t.prepend(u'$');
        ++after;
    } else {
        t.insert(caret, text);
    }
    // The check above only ensures one free place, but "00" and an added sign need more. setText
    // takes the cut text, and the caret is held within it.
    t.truncate(maxLength);
    e->setText(t);
    e->setCursorPosition(std::min(after, int(t.size())));
}

// Types a scan as if by hand, byte by byte as Windows-1252. A carriage return accepts the entry
// and drops the rest of the bytes; other control characters are skipped.
void TfKeyBoard::TypeScannedBytes(const QByteArray &bytes)
{
    for (char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        if (b == '\r') {
            Accept();
            return;
        }
        if (b < 0x20 || b == 0x7F)
            continue;
        TypeText(QString(QChar(Cp1252::byteToUnicode(b))));
    }
}

void TfKeyBoard::ToggleMinus()
{
    QLineEdit *e = m_entry;
    QString t = e->text();
    int at = 0;
    const qsizetype minus = t.indexOf(u'-');
    if (minus >= 0) {
        t.remove(minus, 1);
        at = int(minus);
    } else {
        // The minus goes behind a leading dollar sign: "$5" becomes "$-5" with the caret at 2, and
        // the next press gives "$5" again. GetMoney removes the "$" and can then parse "-5".
        at = t.startsWith(u'$') ? 1 : 0;
        t.insert(at, u'-');
        ++at;
    }
    e->setText(t);
    e->setCursorPosition(at);
}

void TfKeyBoard::DeleteKey()
{
    QLineEdit *e = m_entry;
    const QString t = e->text();
    // Deleting a fully selected entry leaves the bare sign of the mode, which GetMoney and
    // GetPercent read as zero. The caret goes before "%" but behind "$".
    if (!t.isEmpty() && e->selectedText().size() == t.size()) {
        e->setText(m_mode == kbPercent ? QStringLiteral("%") : m_mode == kbMoney ? QStringLiteral("$") : QString());
        e->setCursorPosition(m_mode == kbPercent ? 0 : int(e->text().size()));
        return;
    }
    e->backspace();
}

void TfKeyBoard::MoveCaret(int step)
{
    QLineEdit *e = m_entry;
    // The first arrow press after the question opens only drops the selection and goes to the
    // start, whichever arrow it was.
    if (!e->text().isEmpty() && e->selectedText().size() == e->text().size()) {
        e->setCursorPosition(0);
        return;
    }
    e->setCursorPosition(std::clamp(e->cursorPosition() + step, 0, int(e->text().size())));
}

void TfKeyBoard::Accept()
{
    beep(true);
    m_cancelled = false;
    done(Accepted);
}

bool TfKeyBoard::EscapeCancels() const
{
    // The clerk keypad hides its Cancel key, yet Escape still gives up the clerk or manager ID.
    return m_mode == kbClerk
        || (Book->currentWidget() == NumericPanel ? SpeedButton53 : CM_Cancel)->isVisible();
}

void TfKeyBoard::Cancel()
{
    m_cancelled = true;
    done(Rejected);
}

// Takes over the hardware keys of both entry fields, so that they follow the same rules as the
// screen keys. A handled key returns true and never reaches the line edit or the dialog.
bool TfKeyBoard::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched != ID_NumEdit && watched != ID_AlphaEdit) || event->type() != QEvent::KeyPress)
        return TfKavChild::eventFilter(watched, event);
    auto *k = static_cast<QKeyEvent *>(event);
    switch (k->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Accept();
        return true;
    case Qt::Key_Escape:
        // Escape is consumed even when it may not cancel; passed on, it could still close the
        // dialog.
        if (EscapeCancels())
            Cancel();
        return true;
    case Qt::Key_Backspace:
        DeleteKey();
        return true;
    case Qt::Key_Left:
        MoveCaret(-1);
        return true;
    case Qt::Key_Right:
        MoveCaret(1);
        return true;
    default:
        break;
    }
    const QString text = k->text();
    if (text.isEmpty() || !text.at(0).isPrint())
        return TfKavChild::eventFilter(watched, event);
    // On the numeric page a minus switches the sign instead of being inserted, and it is swallowed
    // when the question hides the minus key.
    if (watched == ID_NumEdit && text == QLatin1String("-")) {
        if (SB_Minus->isVisible())
            ToggleMinus();
        return true;
    }
    TypeText(text);
    return true;
}

void TfKeyBoard::setMasked(bool masked)
{
    const quint32 colour = masked ? MaskedBarColour : BarColour;
    for (QFrame *bar : {NumBarTop, NumBarBottom, AlphaBarTop, AlphaBarBottom})
        paintBar(bar, colour);
    for (QLineEdit *e : {ID_NumEdit, ID_AlphaEdit})
        e->setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
}

// The part behind the first "=" of a quick line: "Staff=10" gives "10". A missing line or one
// without "=" gives an empty string.
QString TfKeyBoard::quickValue(int index) const
{
    const QString line = index < m_quick.size() ? m_quick[index] : QString();
    const qsizetype eq = line.indexOf(u'=');
    return eq < 0 ? QString() : line.mid(eq + 1).trimmed();
}

// Lays out the quick keys from lines of the form name=value. A line without a value leaves its key
// visible but disabled. It also sets m_numericWidth, so a method that wants another width must set
// it after this call.
void TfKeyBoard::setQuickValues(const QStringList &quick, bool namesOnly, bool wide)
{
    m_quick = quick;
    const bool any = !quick.isEmpty();
    QStringList names;
    int fontSize = 18;
    for (int tag = 0; tag < QuickKeys; ++tag) {
        QPushButton *b = SpeedButtonS[tag];
        // A wide key covers both columns, so the odd tags in the right column are hidden and their
        // lines cannot be picked.
        const bool shown = any && tag < quick.size() && !(wide && tag % 2 == 1);
        b->setVisible(shown);
        b->resize(wide ? QuickWideWidth : QuickKeyWidth, QuickKeyHeight);
        if (!shown)
            continue;
        const QString line = quick[tag];
        const qsizetype eq = line.indexOf(u'=');
        const QString name = eq < 0 ? line : line.left(eq);
        const QString value = quickValue(tag);
        b->setEnabled(!value.isEmpty());
        b->setText(namesOnly || value.isEmpty() ? name : name + u'\n' + value);
        b->setAccessibleName(name);
        names << name;
        QFont f = b->font();
        // The size is shared by all keys and only shrinks, down to 7: if one name fits only at 12,
        // the loop below gives every key 12. Only the name is measured, not the value under it.
        for (;;) {
            f.setPointSize(fontSize);
            if (fontSize <= 7 || QFontMetrics(f).horizontalAdvance(name) <= b->width() - 8)
                break;
            --fontSize;
        }
    }
    for (QPushButton *b : SpeedButtonS) {
        QFont f = b->font();
        f.setPointSize(fontSize);
        b->setFont(f);
    }
    m_numericWidth = any ? NumericQuickWidth : NumericPlainWidth;
}

// The value goes through the field, so the asking method parses it like typed text. If it cannot
// be read, GetMoney and GetPercent clear the pick and ask again.
void TfKeyBoard::pickQuick(int index)
{
    m_entry->setText(quickValue(index));
    QuickPicked = true;
    QuickIndex = index;
    Accept();
}

void TfKeyBoard::pressMult()
{
    Currency n;
    if (!convert(m_entry->text(), n))
        n = Currency();
    // Mult works only on a number above zero: "3" sets MultNumber to 3 and closes, while "ABC",
    // "0" or an empty field leaves the question open.
    if (n > Currency()) {
        MultFlag = true;
        MultNumber = n;
        Accept();
    }
}

// Shows one page modally with entry in its field and returns false when the clerk cancelled. The
// caller must have set the mode, the key visibility and, for the numeric page, m_numericWidth
// beforehand.
bool TfKeyBoard::run(QWidget *page, const QString &title, const QString &entry, int maxLength)
{
    Book->setCurrentWidget(page);
    m_entry = page == NumericPanel ? ID_NumEdit : ID_AlphaEdit;
    setWindowTitle(title);
    (page == NumericPanel ? ID_Cap0 : ID_Cap1)->setText(title);
    // The limit is set before the text because setText cuts to the current limit; in the other
    // order a short limit from the last question would clip this entry. Without a limit Qt's
    // default of 32767 applies.
    m_entry->setMaxLength(maxLength > 0 ? maxLength : 32767);
    m_entry->setText(entry);
    // With everything selected, the first key typed replaces the proposed entry.
    m_entry->selectAll();
    const QSize size = page == NumericPanel ? QSize(m_numericWidth, NumericHeight)
                                             : QSize(AlphaWidth, AlphaHeight);
    page->setFixedSize(size);
    Book->setFixedSize(size);
    setFixedSize(size);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - QPoint(size.width() / 2, size.height() / 2));
    m_cancelled = false;
    m_entry->setFocus();
    exec();
    return !m_cancelled;
}

// Asks for a clerk or manager number, typed or read from a card or the like as keystrokes; a
// cancelled question gives an empty string. The keys hidden here are shown again afterwards, since
// the other numeric questions share them.
QString TfKeyBoard::GetClerkNumber(const QString &Value, bool PassWord, const QString &Title, bool CancelKey)
{
    m_mode = kbClerk;
    setQuickValues({}, false, false);
    for (QPushButton *b : {SB_Minus, SB_00, SB_Point, SpeedButton53})
        b->hide();
    KeyPad->move(0, 0);
    KeyPad->show();
    m_numericWidth = NumericWidth;
    // A manager asked for by mistake (or the wrong one at hand): the keypad is given up with a tap.
    if (CancelKey) {
        QuickPanel->move(300, 0);
        SpeedButton53->show();
        m_numericWidth = NumericPlainWidth;
    }
    setMasked(PassWord);
    const bool ok = run(NumericPanel, Title, Value, 20);
    setMasked(false);
    for (QPushButton *b : {SB_Minus, SB_00, SB_Point, SpeedButton53})
        b->show();
    if (!ok)
        return QString();
    QString result = ID_NumEdit->text();
    const int start = m_ini ? m_ini->ClerkStart.GetValue() : 2;
    const int length = m_ini ? m_ini->ClerkLength.GetValue() : 5;
    // A long entry holds the number at a fixed place: with start 2 and length 5, "1234567" has at
    // least 6 characters and yields "23456". A shorter entry such as "123" is taken as typed. The
    // result never exceeds 5 characters.
    if (result.size() >= start + length - 1 && start >= 1)
        result = result.mid(start - 1, length).trimmed();
    if (result.size() > 5)
        result.truncate(5);
    return result;
}

Currency TfKeyBoard::GetFloat(bool AllowNegative, const QString &Title, Currency Value)
{
    m_mode = kbNumber;
    setQuickValues({}, false, false);
    KeyPad->move(0, 0);
    KeyPad->show();
    QuickPanel->move(300, 0);
    SB_Minus->setVisible(AllowNegative);
    // An unreadable entry asks again, starting from Value and not from what was typed. A blank
    // entry counts as zero, and cancelling keeps Value.
    for (;;) {
        if (!run(NumericPanel, Title, QString::fromStdString(Value.toPlain()), 20))
            return Value;
        const QString t = ID_NumEdit->text();
        Currency n;
        if (t.trimmed().isEmpty())
            return Currency();
        if (convert(t, n))
            return n;
    }
}

// Bit 1 of Options shows the quick keys by name only; bit 2 hides the keypad and moves the quick
// keys to the left edge of a window 604 - 300 = 304 wide. Cancelling returns Value.
Currency TfKeyBoard::GetMoney(const QString &Title, const QStringList &Quick, int Options, Currency Value)
{
    m_mode = kbMoney;
    QuickPicked = false;
    QuickIndex = -1;
    setQuickValues(Quick, Options & 1, false);
    SB_Minus->show();
    const bool padHidden = Options & 2;
    KeyPad->setVisible(!padHidden);
    QuickPanel->move(padHidden ? 0 : 300, 0);
    if (padHidden)
        m_numericWidth = NumericQuickWidth - 300;
    QString start = m_settings ? FormatDollars(*m_settings, true, Value) : FormatMoney(true, Value);
    // A third decimal that is zero is dropped from the proposal: "$1.500" becomes "$1.50", while
    // "$1.505" stays.
    const qsizetype point = start.indexOf(u'.');
    if (point >= 0 && start.size() - point - 1 == 3 && start.endsWith(u'0'))
        start.chop(1);
    for (;;) {
        const bool ok = run(NumericPanel, Title, start, 20);
        // The normal layout is restored before any return, for the next question; a repeat of this
        // one hides the keypad again at the end of the loop.
        KeyPad->show();
        QuickPanel->move(300, 0);
        if (!ok)
            return Value;
        QString t = ID_NumEdit->text();
        // A bare "$", as DeleteKey leaves it, means zero, but a field emptied completely, sign
        // included, keeps the old Value.
        if (t == QLatin1String("$"))
            return Currency();
        if (t.isEmpty())
            return Value;
        if (const qsizetype dollar = t.indexOf(u'$'); dollar >= 0)
            t.remove(dollar, 1);
        Currency n;
        if (convert(t, n))
            return n;
        QuickPicked = false;
        QuickIndex = -1;
        KeyPad->setVisible(!padHidden);
        QuickPanel->move(padHidden ? 0 : 300, 0);
    }
}

Currency TfKeyBoard::GetPercent(bool AllowNegative, const QString &Title, bool NamesOnly, bool Wide,
                                const QStringList &Quick, Currency Value)
{
    m_mode = kbPercent;
    QuickPicked = false;
    QuickIndex = -1;
    setQuickValues(Quick, NamesOnly, Wide);
    KeyPad->move(0, 0);
    KeyPad->show();
    QuickPanel->move(300, 0);
    SB_Minus->setVisible(AllowNegative);
    for (;;) {
        if (!run(NumericPanel, Title, FormatPercent(true, Value), 20))
            return Value;
        QString t = ID_NumEdit->text();
        if (t == QLatin1String("%"))
            return Currency();
        // The sign is optional when reading back: "12.5%" and "12.5" both give 12.5. An unreadable
        // entry forgets the quick pick and asks again from Value.
        if (t.endsWith(u'%'))
            t.chop(1);
        Currency n;
        if (convert(t, n))
            return n;
        QuickPicked = false;
        QuickIndex = -1;
    }
}

// A cancelled question and an accepted empty field both give an empty text. Cancel is shown again
// because all alpha questions share the key.
QString TfKeyBoard::GetText(const QString &TextIn, int MaxLength, bool AllowCancel, const QString &Title)
{
    m_mode = kbText;
    CM_Cancel->setVisible(AllowCancel);
    const bool ok = run(AlphaPanel, Title, TextIn, MaxLength);
    CM_Cancel->show();
    return ok ? ID_AlphaEdit->text() : QString();
}

QString TfKeyBoard::GetTextOrScan(const QString &TextIn, int MaxLength, bool AllowCancel, const QString &Title)
{
    std::unique_ptr<QIODevice> scanner;
    const ScannerSetting setting = m_scannerSettings ? m_scannerSettings() : ScannerSetting{};
    if (setting.enabled && !setting.port.isEmpty() &&
        setting.port.compare(QLatin1String("None"), Qt::CaseInsensitive) != 0 && m_scannerOpener)
        scanner.reset(m_scannerOpener(QStringLiteral("Barcode Scanner"), setting.port, setting.baud));
    // The scanner's bytes arrive while GetText runs its modal event loop, and a carriage return in
    // them closes the question like Enter. The device lives for this one question.
    if (scanner)
        connect(scanner.get(), &QIODevice::readyRead, this,
                [this, dev = scanner.get()] { TypeScannedBytes(dev->readAll()); });
    const QString text = GetText(TextIn, MaxLength, AllowCancel, Title);
    if (scanner) {
        scanner->disconnect(this);
        scanner->close();
    }
    return text;
}

// The password is returned in upper case, whatever Caps was. With Cancel hidden, Escape has no
// effect either, so the question ends through Accept.
QString TfKeyBoard::GetPassword(const QString &TextIn, int MaxLength, const QString &Title)
{
    m_mode = kbText;
    CM_Cancel->hide();
    setMasked(true);
    const bool ok = run(AlphaPanel, Title, TextIn, MaxLength);
    setMasked(false);
    CM_Cancel->show();
    return ok ? ID_AlphaEdit->text().toUpper() : QString();
}

QString TfKeyBoard::GetTextWithMult(const QString &TextIn, int MaxLength, bool AllowCancel, const QString &Title)
{
    // Cleared first, so that after the call MultFlag tells whether this question was closed with
    // Mult. In that case the returned text is the number itself, and MultNumber holds it parsed.
    MultFlag = false;
    MultNumber = Currency();
    sbMult->show();
    const QString text = GetText(TextIn, MaxLength, AllowCancel, Title);
    sbMult->hide();
    return text;
}

} // namespace norvik
