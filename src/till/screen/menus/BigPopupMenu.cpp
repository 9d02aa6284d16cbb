/*
 * Turns a QMenu into a list of finger-sized buttons and triggers the action behind the chosen one.
 * Popup copies the visible actions into list lines, remembers each line's action index in
 * ItemRefList, then sizes and places the window on the screen. The delegate paints the lines and
 * reads Pressed, which the event filter sets from the mouse. Clicks, double clicks and Enter all
 * end in choose, which goes from the current line through ItemRefList back to the action.
 */
#include "BigPopupMenu.h"

#include "till/foundation/base/TillUi.h"
#include "widgets/FormLook.h"

#include <QAction>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QStyledItemDelegate>

namespace norvik {

namespace {

// Draws a line of the list as a large button: a frame, raised or (pressed) sunken, and a vertical
// blend from light grey to blue; separators stay plain.
class BigMenuDelegate : public QStyledItemDelegate {
public:
    explicit BigMenuDelegate(TfBigMenu *menu) : QStyledItemDelegate(menu), m_menu(menu) {}

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        p->save();
        // The whole line is cleared first, so a separator can return with just the plain
        // background.
        p->fillRect(option.rect, sysColour(SysColour::BtnFace));
        const QString caption = index.data(Qt::DisplayRole).toString();
        if (caption == QLatin1String("-")) {
            p->restore();
            return;
        }
        // Leaves a gap between neighbours: a 42-pixel line holds a button 38 pixels high.
        const QRect r = option.rect.adjusted(4, 2, -4, -2);
        // Just the selected line sinks, and while the mouse button is down.
        const bool pressed = m_menu->Pressed && (option.state & QStyle::State_Selected);
        const QColor light = pressed ? Qt::black : Qt::white;
        const QColor dark = pressed ? Qt::white : Qt::black;
        p->setPen(light);
        p->drawLine(r.topLeft(), r.topRight());
        p->drawLine(r.topLeft(), r.bottomLeft());
        p->setPen(dark);
        p->drawLine(r.bottomLeft(), r.bottomRight());
        p->drawLine(r.topRight(), r.bottomRight());
        const QRect inside = r.adjusted(1, 1, -1, -1);
        // Keeps the divisions below from dividing by zero when the line is very low.
        const int h = std::max(1, inside.height());
        for (int n = 0; n < inside.height(); ++n) {
            // Runs from (206, 206, 206) at n = 0 towards (114, 98, 255). With h = 36, n = 18 gives
            // (160, 152, 230).
            const QColor c(206 - 92 * n / h, 206 - 108 * n / h, 206 + 49 * n / h);
            p->setPen(c);
            // A pressed button is filled from the bottom up, which turns the blend over.
            const int y = pressed ? inside.bottom() - n : inside.top() + n;
            p->drawLine(inside.left(), y, inside.right(), y);
        }
        p->setPen(Qt::black);
        p->setFont(option.font);
        const int inset = pressed ? 6 : 4;
        p->drawText(inside.adjusted(inset, inset, 0, 0), Qt::AlignLeft | Qt::AlignTop, caption);
        p->restore();
    }

    // Popup adds up the same two constants for the window height; both must agree or the lines
    // will not fit the window.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const bool separator = index.data(Qt::DisplayRole).toString() == QLatin1String("-");
        return QSize(option.rect.width(), separator ? TfBigMenu::SeparatorHeight : TfBigMenu::ItemHeight);
    }

private:
    TfBigMenu *m_menu;
};

} // namespace

TfBigMenu::TfBigMenu(TillUi &Ui, std::function<bool()> IsTouchScreen, QWidget *owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint), TouchScreen(std::move(IsTouchScreen)), m_ui(Ui)
{
    setObjectName(QStringLiteral("fBigMenu"));
    setWindowTitle(QStringLiteral("Menu"));
    setFont(formFont(QStringLiteral("Arial"), 24, true));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setContentsMargins(2, 2, 2, 2);

    MenuList = new QListWidget(this);
    MenuList->setObjectName(QStringLiteral("MenuList"));
    MenuList->setFont(formFont(QStringLiteral("Arial"), 19, true));
    MenuList->setItemDelegate(new BigMenuDelegate(this));
    MenuList->setFrameShape(QFrame::NoFrame);
    MenuList->setUniformItemSizes(false);
    // Keys arrive at the list itself but mouse events at its viewport, so both are watched.
    MenuList->installEventFilter(this);
    MenuList->viewport()->installEventFilter(this);
    connect(MenuList, &QListWidget::itemClicked, this, [this] { choose(true); });
    connect(MenuList, &QListWidget::itemDoubleClicked, this, [this] { choose(false); });

    MenuItem = new QLabel(this);
    MenuItem->setObjectName(QStringLiteral("MenuItem"));
    MenuItem->setFont(MenuList->font());
    MenuItem->hide();

}

void TfBigMenu::Popup(QWidget *anchor, int x, QMenu *menu, bool below, int y)
{
    Pressed = false;
    MenuList->clear();
    ItemRefList.clear();
    // Held as a QPointer: if the menu is destroyed while its buttons are showing, choose finds
    // null and returns.
    m_menu = menu;
    m_widest = 0;
    // A modal window blocks input to windows that are not its children, hence the new parent. The
    // flags are passed again because setParent without them would drop the tool and frameless
    // style.
    if (anchor && anchor->window() != parentWidget())
        setParent(anchor->window(), windowFlags());
    int height = 0;
    const QList<QAction *> actions = menu ? menu->actions() : QList<QAction *>();
    for (int i = 0; i < actions.size(); ++i) {
        QAction *a = actions[i];
        if (!a->isVisible())
            continue;
        const QString caption = a->isSeparator() ? QStringLiteral("-") : a->text().remove(u'&');
        auto *item = new QListWidgetItem(caption, MenuList);
        item->setData(Qt::AccessibleTextRole, caption);
        ItemRefList << i;
        MenuItem->setText(caption);
        height += a->isSeparator() ? SeparatorHeight : ItemHeight;
        m_widest = std::max(m_widest, QFontMetrics(MenuList->font()).horizontalAdvance(caption));
    }
    if (ItemRefList.isEmpty()) {
        hide();
        return;
    }
    int width = m_widest + 23;
    int top = below ? y : y - height;
    int left = x;
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry()
                                                          : QRect(0, 0, 1024, 768);
    // The 2-pixel margin on both sides.
    const int frame = 2 * 2;
    // QRect::right() is the last pixel inside, hence the + 1. On a screen 1024 wide, left 900 with
    // width 223 would end at 1127, so left becomes 1024 - 223 - 4 = 797.
    if (left + width + frame > screen.right() + 1)
        left = screen.right() + 1 - width - frame;
    if (top + height + frame > screen.bottom() + 1)
        top = screen.bottom() + 1 - height - frame;
    left = std::max(left, 0);
    top = std::max(top, 0);
    // Still too tall at the top edge. Twenty items need 840 pixels; on a 768-pixel screen a menu
    // below its anchor gets 764, and one above y = 600 gets 596. The list then scrolls.
    if (top + height + frame > screen.bottom() + 1) {
        height = (below ? screen.height() - top : y - top) - frame;
        width += 20;
    }
    setFixedSize(width + frame, height + frame);
    MenuList->setGeometry(2, 2, width, height);
    move(left, top);
    show();
    activateWindow();
    if (MenuList->count() > 1)
        MenuList->setCurrentRow(1);
    MenuList->setCurrentRow(0);
    MenuList->setFocus();
}

// A single click is ignored unless TouchScreen is set and returns true. Separators and disabled
// actions beep but leave the menu open.
void TfBigMenu::choose(bool byClick)
{
    if (byClick && !(TouchScreen && TouchScreen()))
        return;
    const int row = MenuList->currentRow();
    if (row < 0 || row >= ItemRefList.size() || !m_menu)
        return;
    m_ui.GoodBeep();
    const QList<QAction *> actions = m_menu->actions();
    const int index = ItemRefList[row];
    // The menu may have lost actions since Popup stored the index.
    if (index >= actions.size())
        return;
    QAction *a = actions[index];
    if (a->isSeparator() || !a->isEnabled())
        return;
    // Hidden before the trigger, so an action that pops this menu up again does not have it hidden
    // afterwards.
    hide();
    a->trigger();
}

bool TfBigMenu::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == MenuList && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            choose(false);
            // Returning true keeps the key from the list, which would otherwise handle it as well.
            return true;
        }
        if (key == Qt::Key_Escape) {
            hide();
            return true;
        }
    }
    // These events are not consumed: the list still needs them to move the current line and to
    // report the click.
    if (watched == MenuList->viewport()) {
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            Pressed = true;
            MenuList->viewport()->update();
        } else if (event->type() == QEvent::MouseButtonRelease) {
            Pressed = false;
            MenuList->viewport()->update();
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace norvik
