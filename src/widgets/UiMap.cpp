/*
 * Turns the widgets on screen into JSON text and keeps one file in step with it. A repeating timer
 * calls refresh, which asks snapshot for the current picture; snapshot walks the top-level windows
 * and their descendants and has controlOf describe each one it keeps. The text last put in place
 * is remembered, so an unchanged picture costs a walk over the widgets but no disk write.
 * Rectangles are given in global coordinates throughout, so a reader can click at them without
 * knowing the widget tree.
 */
#include "UiMap.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTabBar>
#include <QTableView>
#include <QTableWidget>
#include <QTextEdit>
#include <QWidget>

#include <cstdio>

namespace norvik {

namespace {

QJsonArray rectOf(const QWidget *w)
{
    const QPoint topLeft = w->mapToGlobal(QPoint(0, 0));
    return {topLeft.x(), topLeft.y(), w->width(), w->height()};
}

// The first type that matches decides. An empty result matters to snapshot: a child widget without
// text, object name and accessible name is left out of the map. An editable text view falls
// through to the empty result.
QString textOf(const QWidget *w)
{
    if (auto *b = qobject_cast<const QAbstractButton *>(w))
        return b->text();
    if (auto *l = qobject_cast<const QLabel *>(w))
        return l->text();
    if (auto *box = qobject_cast<const QComboBox *>(w))
        return box->currentText();
    // In any echo mode but Normal the map tells the length and not the content: a password of four
    // characters reads "****".
    if (auto *e = qobject_cast<const QLineEdit *>(w))
        return e->echoMode() == QLineEdit::Normal ? e->text() : QString(e->text().size(), u'*');
    // A message shown in a read-only text view (a box's text).
    if (auto *t = qobject_cast<const QTextEdit *>(w); t && t->isReadOnly())
        return t->toPlainText();
    return {};
}

QJsonObject controlOf(const QWidget *w)
{
    QJsonObject c{{"name", w->objectName()},
                  {"class", QString::fromLatin1(w->metaObject()->className())},
                  {"rect", rectOf(w)},
                  {"enabled", w->isEnabled()}};
    if (!w->accessibleName().isEmpty())
        c["access"] = w->accessibleName();
    const QString text = textOf(w);
    if (!text.isEmpty())
        c["text"] = text;
    if (auto *b = qobject_cast<const QAbstractButton *>(w); b && b->isCheckable())
        c["checked"] = b->isChecked();
    if (auto *tabs = qobject_cast<const QTabBar *>(w)) {
        // A tab is no widget of its own: each one's caption and place, as a list's entries.
        QJsonArray items;
        for (int t = 0; t < tabs->count(); ++t) {
            const QRect box = tabs->tabRect(t);
            const QPoint at = tabs->mapToGlobal(box.topLeft());
            items.append(QJsonObject{{"text", tabs->tabText(t)},
                                     {"rect", QJsonArray{at.x(), at.y(), box.width(), box.height()}}});
        }
        c["items"] = items;
        // Same shape as an item view's [row, column], so one reader handles both; without a
        // current tab the index is -1.
        c["current"] = QJsonArray{tabs->currentIndex(), 0};
    }
    // UiMapEntries is a plain interface and no QObject, so qobject_cast cannot find it;
    // dynamic_cast crosses over to the widget's other base class.
    if (auto *painted = dynamic_cast<const UiMapEntries *>(w)) {
        QJsonArray items;
        for (const auto &[caption, box] : painted->MapEntries()) {
            const QPoint at = w->mapToGlobal(box.topLeft());
            items.append(QJsonObject{{"text", caption},
                                     {"rect", QJsonArray{at.x(), at.y(), box.width(), box.height()}}});
        }
        c["items"] = items;
    }
    if (auto *view = qobject_cast<const QAbstractItemView *>(w)) {
        // Without a current cell the index is invalid and gives [-1, -1], which a reader can tell
        // from the first cell, [0, 0].
        const QModelIndex current = view->currentIndex();
        c["current"] = QJsonArray{current.row(), current.column()};
        if (auto *list = qobject_cast<const QListWidget *>(w)) {
            QJsonArray items;
            for (int r = 0; r < list->count(); ++r) {
                const QRect box = list->visualItemRect(list->item(r));
                // Item rectangles count from the viewport, which lies inside the view's frame, so
                // the viewport and not the list has to map them.
                const QPoint at = list->viewport()->mapToGlobal(box.topLeft());
                items.append(QJsonObject{{"text", list->item(r)->text()},
                                         {"rect", QJsonArray{at.x(), at.y(), box.width(), box.height()}}});
            }
            c["items"] = items;
        }
        if (auto *table = qobject_cast<const QTableWidget *>(w)) {
            QJsonArray rows;
            for (int r = 0; r < table->rowCount(); ++r) {
                QJsonArray cells;
                // A cell that was never filled has no item; an empty text in its place keeps the
                // later columns at their index.
                for (int col = 0; col < table->columnCount(); ++col)
                    cells.append(table->item(r, col) ? table->item(r, col)->text() : QString());
                rows.append(cells);
            }
            c["rows"] = rows;
        }
        if (auto *table = qobject_cast<const QTableView *>(w); table && table->model()) {
            // Where each row and column is on screen (global y and height, x and width; -1 when
            // hidden or scrolled above or left of the view), so a cell can be tapped as a person
            // does. Geometry only: a table over a data set is not read for the map.
            const QPoint origin = table->viewport()->mapToGlobal(QPoint(0, 0));
            QJsonArray rowPlaces, colPlaces;
            for (int r = 0; r < table->model()->rowCount(); ++r) {
                // With the viewport at global y 200, a row at 30 is reported at 230. A row that
                // begins above the view, say at -10, becomes -1 even if its lower part still
                // shows.
                const int y = table->isRowHidden(r) ? -1 : table->rowViewportPosition(r);
                rowPlaces.append(QJsonArray{y < 0 ? -1 : origin.y() + y, table->rowHeight(r)});
            }
            for (int col = 0; col < table->model()->columnCount(); ++col) {
                const int x = table->isColumnHidden(col) ? -1 : table->columnViewportPosition(col);
                colPlaces.append(QJsonArray{x < 0 ? -1 : origin.x() + x, table->columnWidth(col)});
            }
            c["rowPlaces"] = rowPlaces;
            c["colPlaces"] = colPlaces;
        }
    }
    return c;
}

} // namespace

UiMapEntries::~UiMapEntries() = default;

UiMap::UiMap(QString file, QObject *parent) : QObject(parent), m_file(std::move(file))
{
    m_timer.setInterval(Interval);
    connect(&m_timer, &QTimer::timeout, this, [this] { refresh(); });
    m_timer.start();
}

UiMap *UiMap::installFromEnvironment()
{
    // Call this after the application object exists: qApp becomes the owner, and the timer needs
    // its event loop to fire.
    const QString file = qEnvironmentVariable("NORVIK_UI_MAP");
    return file.isEmpty() ? nullptr : new UiMap(file, qApp);
}

QByteArray UiMap::snapshot()
{
    QJsonArray windows;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        QJsonObject window = controlOf(top);
        window["title"] = top->windowTitle();
        window["modal"] = top->isModal();
        QJsonArray controls;
        for (QWidget *w : top->findChildren<QWidget *>()) {
            // A dialog is a child of its parent window but also a window itself, so it is skipped
            // here and gets its own entry from the outer loop.
            if (w->isWindow() || !w->isVisibleTo(top) || !w->isVisible())
                continue;
            if (w->objectName().isEmpty() && w->accessibleName().isEmpty() && textOf(w).isEmpty())
                continue;
            controls.append(controlOf(w));
        }
        window["controls"] = controls;
        windows.append(window);
    }
    const QWidget *active = QApplication::activeWindow();
    const QWidget *focus = QApplication::focusWidget();
    const QWidget *modal = QApplication::activeModalWidget();
    const QJsonObject map{{"windows", windows},
                          {"active", active ? active->windowTitle() : QString()},
                          {"modal", modal ? modal->windowTitle() : QString()},
                          {"focus", focus ? focus->objectName() : QString()},
                          {"focusWindow", focus ? focus->window()->windowTitle() : QString()}};
    return QJsonDocument(map).toJson(QJsonDocument::Compact);
}

void UiMap::refresh()
{
    const QByteArray now = snapshot();
    if (now == m_last)
        return;
    QFile out(m_file + QStringLiteral(".new"));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(now) != now.size())
        return;
    // Closing flushes what QFile still buffers. Renaming first could put an incomplete file in
    // place.
    out.close();
    const QByteArray from = QFile::encodeName(out.fileName());
    // The C rename replaces an existing target on POSIX systems, which QFile::rename refuses to
    // do. The text is remembered only once it is in place, so after a failed open, write or rename
    // the next tick tries again.
    if (std::rename(from.constData(), QFile::encodeName(m_file).constData()) == 0)
        m_last = now;
}

} // namespace norvik
