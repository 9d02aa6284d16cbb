#include "ColourTabBar.h"

#include "FormLook.h"

#include <QStyleOptionTab>
#include <QStylePainter>
#include <QTabWidget>
#include <array>
#include <vector>

namespace norvik {

namespace {

constexpr std::array<quint32, 9> TabColours{0xD7E9EA, 0xE4D4F9, 0xDAF4CF, 0xA7F2FF, 0xF2E2C7,
                                            0xE5E5E5, 0xB9D9FF, 0xEFC4D5, 0xFFFFFF};

// QTabWidget sets its tab bar only from a subclass; a pointer to the member taken there works on any.
struct TabWidgetAccess : QTabWidget {
    static auto setter() { return &TabWidgetAccess::setTabBar; }
};

} // namespace

ColourTabBar::ColourTabBar(QWidget *parent) : QTabBar(parent)
{
}

QColor ColourTabBar::TabColour(int index)
{
    return fromBgr(TabColours[size_t(index < 0 ? 0 : index % int(TabColours.size()))]);
}

void ColourTabBar::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    const auto paintTab = [&](int i) {
        QStyleOptionTab option;
        initStyleOption(&option, i);
        if (!option.rect.isValid() || !rect().intersects(option.rect))
            return;
        painter.drawControl(QStyle::CE_TabBarTabShape, option);
        // Inside the tab's frame, then the caption over it.
        const QColor own = tabData(i).value<QColor>();
        painter.fillRect(option.rect.adjusted(2, 2, -2, -1), own.isValid() ? own : TabColour(i));
        painter.drawControl(QStyle::CE_TabBarTabLabel, option);
    };
    for (int i = 0; i < count(); ++i)
        if (i != currentIndex())
            paintTab(i);
    // The current tab last, over its neighbours.
    if (currentIndex() >= 0)
        paintTab(currentIndex());
}

void ColourPageTabs(QTabWidget *Pages)
{
    if (!Pages || dynamic_cast<ColourTabBar *>(Pages->tabBar()))
        return;
    // The tab bar is replaced on an empty widget only: the pages are taken out and put back.
    struct Page {
        QWidget *widget;
        QIcon icon;
        QString caption;
        QString tip;
        bool enabled;
    };
    std::vector<Page> pages;
    const int current = Pages->currentIndex();
    for (int i = 0; i < Pages->count(); ++i)
        pages.push_back({Pages->widget(i), Pages->tabIcon(i), Pages->tabText(i), Pages->tabToolTip(i),
                         Pages->isTabEnabled(i)});
    const QSignalBlocker quiet(Pages);
    while (Pages->count() > 0)
        Pages->removeTab(0);
    auto *bar = new ColourTabBar(Pages);
    // Named as Qt names a tab widget's own bar, so the screen map lists its tabs.
    bar->setObjectName(QStringLiteral("qt_tabwidget_tabbar"));
    (Pages->*TabWidgetAccess::setter())(bar);
    for (const Page &page : pages) {
        const int i = Pages->addTab(page.widget, page.icon, page.caption);
        Pages->setTabToolTip(i, page.tip);
        Pages->setTabEnabled(i, page.enabled);
    }
    Pages->setCurrentIndex(current);
}

} // namespace norvik
