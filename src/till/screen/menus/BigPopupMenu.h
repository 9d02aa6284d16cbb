#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;

namespace norvik {

class TillUi;

// Shows the visible items of a popup menu as a list of large buttons for fingers, next to the
// control that opened it, and triggers the chosen item. A frameless tool window of the window
// that opens it, so that it takes input over that window even when it is modal.
class TfBigMenu : public QWidget {
    Q_OBJECT

public:
    static constexpr int ItemHeight = 42;
    static constexpr int SeparatorHeight = 14;

    // Ui gives the good beep of a choice; IsTouchScreen becomes TouchScreen below. Ui outlives the menu.
    TfBigMenu(TillUi &Ui, std::function<bool()> IsTouchScreen, QWidget *owner = nullptr);

    // Shows menu at screen point (x, y): below y when below, above it otherwise. anchor's window
    // becomes the menu's parent. A menu without visible items shows nothing.
    void Popup(QWidget *anchor, int x, QMenu *menu, bool below, int y);

    // Double click and Enter choose; a single click chooses only on touch screens
    // (the store's touch-screen setting on the sales form).
    std::function<bool()> TouchScreen;

    QListWidget *MenuList;
    QLabel *MenuItem;            // measures captions
    QList<int> ItemRefList;      // per list line, the index of its action in the menu
    bool Pressed = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void choose(bool byClick);

    TillUi &m_ui;
    QPointer<QMenu> m_menu;
    int m_widest = 0;
};

} // namespace norvik
