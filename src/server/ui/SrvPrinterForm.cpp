/*
 * Shows the spooler's printers and jobs from a snapshot that refresh() copies into the dialog. The
 * items of PrettyStatus serve as row slots: RowDelegate looks up the printer with the same index
 * and paints what Row() makes of it. The spooler's changed hook does not touch the widgets itself
 * but queues a refresh to the dialog's thread. Changes that arrive while the dialog is hidden are
 * passed over, and showEvent() catches up on them.
 */
#include "server/ui/SrvPrinterForm.h"

#include "core/base/Cp1252.h"

#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace norvik {

namespace {

QString text(const QByteArray &bytes)
{
    return Cp1252::toUnicode(bytes);
}

QString withoutDot(const QByteArray &name)
{
    // Takes off one trailing dot at most: "K2." becomes "K2", and "K2" stays as it is.
    return text(name.endsWith('.') ? name.chopped(1) : name);
}

// The five 32x32 state pictures: ready, printing, offline, error, no status.
QPixmap statePicture(int i)
{
    // The index is not checked, so i must be 0 to 4. The order has to match the picture numbers
    // that Row() hands out.
    static const QColor colours[5] = {QColor(0, 150, 0), QColor(0, 90, 200), QColor(130, 130, 130),
                                      QColor(200, 0, 0), QColor(200, 160, 0)};
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // A printer: paper on top, body below.
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawRect(9, 3, 14, 12);
    p.setBrush(colours[i]);
    p.drawRoundedRect(3, 13, 26, 14, 3, 3);
    p.setPen(QPen(Qt::white, 3));
    switch (i) {
    case 0: // a tick
        p.drawPolyline(QPolygon({QPoint(10, 20), QPoint(14, 24), QPoint(22, 16)}));
        break;
    case 1: // lines of print
        // Back to a black pen, as white would not show on the white paper. y takes the values 6, 9
        // and 12, which gives three lines above the body.
        p.setPen(QPen(Qt::black, 1));
        for (int y = 6; y <= 12; y += 3)
            p.drawLine(11, y, 21, y);
        break;
    case 2: // a bar
        p.drawLine(10, 20, 22, 20);
        break;
    case 3: // a cross
        p.drawLine(11, 16, 21, 24);
        p.drawLine(21, 16, 11, 24);
        break;
    default: // a question mark
        p.setPen(Qt::white);
        p.setFont(QFont(QStringLiteral("DejaVu Sans"), 10, QFont::Bold));
        p.drawText(QRect(3, 13, 26, 14), Qt::AlignCenter, QStringLiteral("?"));
        break;
    }
    return pm;
}

// Paints from the form's printer snapshot, not from the item's text, so row n of the list must
// stand for entry n of printers().
class RowDelegate : public QStyledItemDelegate {
public:
    explicit RowDelegate(TfSrvPrinter *form) : QStyledItemDelegate(form), m_form(form) {}

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return QSize(option.rect.width(), TfSrvPrinter::RowHeight);
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const int i = index.row();
        if (i < 0 || size_t(i) >= m_form->printers().size())
            return;
        const TfSrvPrinter::RowText row = TfSrvPrinter::Row(m_form->printers()[size_t(i)]);
        const QRect r = option.rect;
        p->save();
        p->fillRect(r, Qt::white);
        p->setPen(Qt::black);
        // The picture fills 4 to 36 pixels from the left, so text at 48 clears it. The three text
        // lines start 2, 18 and 34 pixels below the row's top. drawText() takes the baseline,
        // hence the added ascent.
        const int x = r.left() + 48;
        const QFontMetrics plain(option.font);
        const int ascent = plain.ascent();

        QFont bold = option.font;
        bold.setBold(true);
        bold.setUnderline(true);
        p->setFont(bold);
        p->drawText(x, r.top() + 2 + ascent, row.description);
        // Measured with the bold font, which was used for the description; the plain font's width
        // could make the summary overlap it.
        const int after = x + QFontMetrics(bold).horizontalAdvance(row.description) + 4;
        p->setFont(option.font);
        p->drawText(after, r.top() + 2 + ascent, row.summary);

        p->drawPixmap(r.left() + 4, r.top() + 14, m_form->picture(row.picture));
        p->drawText(x, r.top() + 18 + ascent, row.state);
        if (!row.location.isEmpty())
            p->drawText(r.left() + 248, r.top() + 18 + ascent, row.location);
        p->drawText(x, r.top() + 34 + ascent, row.redirection);
        if (!row.lastPoll.isEmpty())
            p->drawText(r.left() + 248, r.top() + 34 + ascent, row.lastPoll);
        p->restore();
    }

private:
    TfSrvPrinter *m_form;
};

} // namespace

TfSrvPrinter::TfSrvPrinter(TSrvPrinter &spooler, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_spooler(spooler)
{
    setObjectName(QStringLiteral("fSrvPrinter"));
    setWindowTitle(QStringLiteral("Print Job Status"));
    for (int i = 0; i < 5; ++i)
        m_pictures[size_t(i)] = statePicture(i);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Printer Status")));
    PrettyStatus = new QListWidget;
    PrettyStatus->setObjectName(QStringLiteral("PrettyStatus"));
    PrettyStatus->setItemDelegate(new RowDelegate(this));
    PrettyStatus->setUniformItemSizes(true);
    PrettyStatus->setSelectionMode(QAbstractItemView::NoSelection);
    PrettyStatus->setStyleSheet(QStringLiteral("QListWidget { background: white; }"));
    layout->addWidget(PrettyStatus, 3);
    layout->addWidget(new QLabel(QStringLiteral("Print Job List")));
    PrintList = new QListWidget;
    PrintList->setObjectName(QStringLiteral("PrintList"));
    layout->addWidget(PrintList, 1);
    auto *close = new QPushButton(QStringLiteral("&Close Window"));
    close->setObjectName(QStringLiteral("CM_Close"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignRight);
    resize(520, 420);

    // The queued call runs later in the dialog's thread, and Qt drops it if the dialog is gone by
    // then. Visibility is tested at that moment, not when the spooler reports the change.
    m_spooler.SetChangedHook([this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (isVisible())
                    refresh();
            },
            Qt::QueuedConnection);
    });
    refresh();
}

TfSrvPrinter::~TfSrvPrinter()
{
    // The hook holds a pointer to this dialog, so it must be taken out before the dialog goes.
    m_spooler.SetChangedHook({});
}

void TfSrvPrinter::showEvent(QShowEvent *event)
{
    refresh();
    // Centres the dialog on its screen. At 520x420 rect().center() is (259, 209); with an
    // available area of 1920x1080 at the origin the centre is (959, 539), so the dialog moves to
    // (700, 330).
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    QDialog::showEvent(event);
}

void TfSrvPrinter::refresh()
{
    m_printers = m_spooler.Printers();
    const QList<QByteArray> jobs = m_spooler.Jobs();
    // The items are rebuilt only when the number of printers changes. Otherwise they are kept and
    // just renamed, so the list does not jump back to its top at each refresh.
    if (PrettyStatus->count() != int(m_printers.size())) {
        PrettyStatus->clear();
        for (const TSrvPrinter::Printer &p : m_printers)
            PrettyStatus->addItem(withoutDot(p.name));
    } else {
        for (size_t i = 0; i < m_printers.size(); ++i)
            PrettyStatus->item(int(i))->setText(withoutDot(m_printers[i].name));
    }
    // A new state or job count leaves the item's text as it was, so the list would not repaint by
    // itself.
    PrettyStatus->viewport()->update();
    PrintList->clear();
    for (const QByteArray &job : jobs)
        PrintList->addItem(text(job));
}

// Depends on the printer passed in alone, so the row texts can be had without a window.
TfSrvPrinter::RowText TfSrvPrinter::Row(const TSrvPrinter::Printer &p)
{
    using State = TSrvPrinter::State;
    RowText row;
    row.description = text(p.description);
    const QString jobs = p.jobCount == 0   ? QStringLiteral("No Jobs")
                         : p.jobCount == 1 ? QStringLiteral("1 Job")
                                           : QString::number(p.jobCount) + QStringLiteral(" Jobs");
    // The printer "K2." with 3 jobs gives "(K2)  -> 3 Jobs".
    row.summary = QStringLiteral("(") + withoutDot(p.name) + QStringLiteral(")  -> ") + jobs;
    switch (p.state) {
    case State::Idle:
        row.picture = 0;
        row.state = QStringLiteral("Ready to Print");
        break;
    case State::Error:
        row.picture = 3;
        row.state = QStringLiteral("Paper Out / Printer Unplugged");
        break;
    case State::Print:
        row.picture = 1;
        row.state = QStringLiteral("Printing : ") + text(p.job);
        break;
    case State::Off:
        row.picture = 2;
        row.state = QStringLiteral("Printer Offline");
        break;
    case State::Init:
        // In this state an S printer gets the question mark, while the others share the offline
        // picture and differ from it in text.
        row.picture = p.isS() ? 4 : 2;
        row.state = p.isS() ? QStringLiteral("No Status Available") : QStringLiteral("Waiting for Printer");
        break;
    }
    if (p.isS()) {
        row.redirection = QStringLiteral("Redirection Not Possible");
        // Leaves location and lastPoll empty, which makes the delegate skip them.
        return row;
    }
    // Characters 0 to 2 are the store and 3 to 5 the terminal: "001002" gives "Store: 001 -
    // Terminal: 002". A shorter location leaves the missing part blank.
    row.location = QStringLiteral("Store: ") + text(p.location.left(3)) + QStringLiteral(" - Terminal: ")
                   + text(p.location.mid(3, 3));
    row.redirection = p.redirected() ? QStringLiteral("Redirect to : ") + withoutDot(p.redirect)
                                     : QStringLiteral("Printer is not redirected");
    if (p.state != State::Init && p.state != State::Off)
        row.lastPoll = QStringLiteral("Last Poll: ") + p.lastReport.toString(QStringLiteral("hh:mm:ss"));
    return row;
}

} // namespace norvik
