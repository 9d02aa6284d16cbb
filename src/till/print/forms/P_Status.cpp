/*
 * Lists the site's printers in a window that refills itself every two seconds. Refresh has Fill
 * write PrintGrid, and TPrinterStatusModel::SetRows copies the grid into the list's rows.
 * PrinterRowText turns a row's raw cells into words and a picture number, for the model's display
 * text as well as for the delegate's painting, so both follow the same rules. The timer is passed
 * from step to step: showEvent starts it, Refresh stops it and starts it again, and done stops it.
 */
#include "P_Status.h"

#include "till/print/printer/KavPrint.h"
#include "widgets/FormLook.h"

#include <QGuiApplication>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

namespace norvik {

namespace {

constexpr int RowHeight = 48;

// Cell 4 in one spelling: " idle " becomes "IDLE", and a row too short to have the cell gives an
// empty state, which matches no case.
QString state(const QStringList &Row)
{
    return Row.value(4).trimmed().toUpper();
}

} // namespace

// ---- model ----

int TPrinterStatusModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a row has no children, so a valid parent gives 0.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant TPrinterStatusModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const QStringList &row = m_rows[index.row()];
    switch (role) {
    case CellsRole:
        return row;
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: {
        // All the rows go along, because an "ERROR" row names the printer it is redirected to, and
        // that name sits in another row.
        const TPrinterRowText text = PrinterRowText(row, m_rows);
        QStringList parts{text.Description};
        parts += text.Lines;
        if (!text.Jobs.isEmpty())
            parts << text.Jobs;
        return parts.join(QStringLiteral(", "));
    }
    case Qt::SizeHintRole:
        return QSize(0, RowHeight);
    default:
        return {};
    }
}

// Works without a model reset, so the view is told just which rows go, change or come. From 5 rows
// to 3, rows 3 and 4 are removed and 0 to 2 rewritten; from 3 to 5, rows 0 to 2 are rewritten and
// 3 and 4 inserted.
void TPrinterStatusModel::SetRows(const TTextGrid &Grid)
{
    const int rows = Grid.RowCount();
    const int old = int(m_rows.size());
    if (rows < old) {
        beginRemoveRows({}, rows, old - 1);
        m_rows.resize(rows);
        endRemoveRows();
    }
    for (int r = 0; r < std::min(rows, old); ++r)
        m_rows[r] = Grid.Row(r);
    if (std::min(rows, old) > 0)
        emit dataChanged(index(0), index(std::min(rows, old) - 1));
    if (rows > old) {
        beginInsertRows({}, old, rows - 1);
        for (int r = old; r < rows; ++r)
            m_rows.append(Grid.Row(r));
        endInsertRows();
    }
}

// ---- row text ----

TPrinterRowText PrinterRowText(const QStringList &Row, const QList<QStringList> &All)
{
    TPrinterRowText text;
    text.Description = Row.value(1);
    text.Jobs = Row.value(7);
    const QString s = state(Row);
    if (s == QLatin1String("IDLE")) {
        text.Picture = 0;
        text.Lines << QStringLiteral("Ready to Print");
    } else if (s == QLatin1String("PRINT")) {
        text.Picture = 1;
        text.Lines << QStringLiteral("Printing : ") + Row.value(5);
    } else if (s == QLatin1String("ERROR")) {
        text.Picture = 3;
        text.Lines << QStringLiteral("Paper Out / Printer Unplugged");
        const QString redirect = Row.value(3).trimmed();
        QString line = QStringLiteral("Printer is not redirected");
        // The redirect cell holds the other printer's cell 0, compared without regard to case or
        // outer blanks; the first match gives its description. The empty test keeps a printer
        // without a redirect from matching a row whose cell 0 is blank.
        for (const QStringList &other : All)
            if (!redirect.isEmpty() && other.value(0).trimmed().compare(redirect, Qt::CaseInsensitive) == 0) {
                line = QStringLiteral("Redirect to : ") + other.value(1);
                break;
            }
        text.Lines << line;
    } else if (s == QLatin1String("OFF")) {
        text.Picture = 2;
        text.Lines << QStringLiteral("Printer Offline");
    } else if (s == QLatin1String("INIT")) {
        text.Picture = 2;
        text.Lines << (Row.value(0).startsWith(u's', Qt::CaseInsensitive) ? QStringLiteral("No Status Available")
                                                                          : QStringLiteral("Waiting for Printer"));
    }
    // A state outside the five leaves Lines empty and Picture at -1, so only the description and
    // the job count are drawn.
    return text;
}

// ---- delegate ----

TPrinterStatusDelegate::TPrinterStatusDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

QSize TPrinterStatusDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return QSize(option.rect.width(), RowHeight);
}

QPixmap TPrinterStatusDelegate::Picture(int Number)
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // A printer body with a sheet, the state's colour on its lamp and sheet.
    const QColor colours[] = {QColor(0x2E, 0x9D, 0x3A), QColor(0x1F, 0x6F, 0xD0), QColor(0x90, 0x90, 0x90),
                              QColor(0xD0, 0x25, 0x25)};
    // Clamped so that no Number reads past the four colours.
    const QColor colour = colours[std::clamp(Number, 0, 3)];
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    // Half-pixel corners put the one-pixel pen on whole pixels, which keeps the outline sharp
    // under antialiasing.
    p.drawRect(QRectF(9.5, 2.5, 13, 10));
    p.setBrush(QColor(0xD8, 0xD8, 0xD8));
    p.drawRoundedRect(QRectF(2.5, 11.5, 27, 13), 2, 2);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(8.5, 20.5, 15, 9));
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QRectF(23, 14, 4, 4));
    p.setPen(QPen(colour, 2));
    switch (Number) {
    case 0: // a tick on the sheet
        p.drawPolyline(QPolygonF({QPointF(11, 25), QPointF(14, 28), QPointF(21, 22)}));
        break;
    case 1: // lines being printed
        for (double y : {23.0, 26.0})
            p.drawLine(QPointF(11, y), QPointF(21, y));
        break;
    case 2: // waiting dots
        for (double x : {12.0, 16.0, 20.0})
            p.drawPoint(QPointF(x, 25));
        break;
    default: // a cross
        p.drawLine(QPointF(12, 22), QPointF(20, 28));
        p.drawLine(QPointF(20, 22), QPointF(12, 28));
        break;
    }
    return pm;
}

void TPrinterStatusDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const
{
    // With another model behind the view the cast gives null; the row is still drawn, but a
    // redirect then finds no printer name.
    const auto *model = qobject_cast<const TPrinterStatusModel *>(index.model());
    const QStringList row = index.data(TPrinterStatusModel::CellsRole).toStringList();
    const TPrinterRowText text = PrinterRowText(row, model ? model->Rows() : QList<QStringList>{});
    const QRect r = option.rect;
    painter->save();
    painter->fillRect(r, Qt::white);
    painter->setPen(Qt::black);
    QFont bold = option.font;
    bold.setBold(true);
    bold.setUnderline(true);
    painter->setFont(bold);
    // An "ERROR" row has two lines of text to fit into 48 pixels, so its heading moves up from 8
    // to 2 and its lines start at 16 and 30; a single line starts at 24.
    const int top = state(row) == QLatin1String("ERROR") ? 2 : 8;
    const int lineHeight = QFontMetrics(bold).height();
    painter->drawText(QRect(r.left() + 48, r.top() + top, r.width() - 52, lineHeight), Qt::AlignLeft,
                      text.Description);
    if (!text.Jobs.isEmpty())
        painter->drawText(QRect(r.left(), r.top() + top, r.width() - 4, lineHeight), Qt::AlignRight, text.Jobs);
    if (text.Picture >= 0)
        painter->drawPixmap(r.left() + 6, r.top() + 6, Picture(text.Picture));
    painter->setFont(option.font);
    const int plain = QFontMetrics(option.font).height();
    const int tops[] = {text.Lines.size() > 1 ? 16 : 24, 30};
    for (int i = 0; i < text.Lines.size() && i < 2; ++i)
        painter->drawText(QRect(r.left() + 48, r.top() + tops[i], r.width() - 52, plain), Qt::AlignLeft,
                          text.Lines[i]);
    painter->restore();
}

// ---- window ----

TfP_Status::TfP_Status(TPosPrinter &Printer, QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("fP_Status"));
    setWindowTitle(QStringLiteral("Printer Status"));
    resize(420, 360);
    auto *layout = new QVBoxLayout(this);
    Model = new TPrinterStatusModel(this);
    Printers = new QListView(this);
    Printers->setObjectName(QStringLiteral("Printers"));
    Printers->setModel(Model);
    Printers->setItemDelegate(new TPrinterStatusDelegate(Printers));
    // Lets the view measure one row for all, which holds because every row is RowHeight high.
    Printers->setUniformItemSizes(true);
    Printers->setSelectionMode(QAbstractItemView::NoSelection);
    Printers->setAccessibleName(QStringLiteral("Printers"));
    layout->addWidget(Printers, 1);
    CM_Done = new QPushButton(QStringLiteral("&Done"), this);
    CM_Done->setObjectName(QStringLiteral("CM_Done"));
    CM_Done->setAutoDefault(false);
    QPalette palette = CM_Done->palette();
    palette.setColor(QPalette::Button, sysColour(SysColour::BtnFace));
    palette.setColor(QPalette::ButtonText, sysColour(SysColour::WindowText));
    CM_Done->setPalette(palette);
    QFont f = CM_Done->font();
    f.setPointSize(12);
    CM_Done->setFont(f);
    CM_Done->setMinimumHeight(36);
    layout->addWidget(CM_Done);
    connect(CM_Done, &QPushButton::clicked, this, &QDialog::accept);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(2000);
    connect(Timer1, &QTimer::timeout, this, &TfP_Status::Refresh);
    // Keeps a reference, so Printer has to outlive this window unless Fill is replaced.
    Fill = [&Printer](TTextGrid &Grid) { Printer.FillStatusGrid(Grid); };
}

TfP_Status::~TfP_Status() = default;

void TfP_Status::Refresh()
{
    // Stopped during the fill, so the 2 s count from its end: a fill of 3 s puts the next one 5 s
    // after its start.
    Timer1->stop();
    if (Fill)
        Fill(PrintGrid);
    Model->SetRows(PrintGrid);
    Printers->viewport()->update();
    // The window is not yet visible in the first fill of ShowPrinterStatus, where showEvent starts
    // the timer later, and no longer visible if it was closed meanwhile.
    if (isVisible())
        Timer1->start();
}

void TfP_Status::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    Timer1->start();
}

void TfP_Status::done(int result)
{
    // The Done button, Escape and the close box all end here, because QDialog leads accept, reject
    // and a close to done.
    Timer1->stop();
    QDialog::done(result);
}

void ShowPrinterStatus(TPosPrinter &Printer, QWidget *owner)
{
    TfP_Status form(Printer, owner);
    // Filled before exec, so the window opens with its rows instead of an empty list for the first
    // 2 s.
    form.Refresh();
    form.exec();
    form.Timer1->stop();
}

} // namespace norvik
