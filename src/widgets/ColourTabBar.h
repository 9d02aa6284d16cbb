#pragma once

#include <QColor>
#include <QTabBar>

class QTabWidget;

namespace norvik {

// The tab bar of the tabbed setup and information forms: every tab's background in the colour of its
// page, from nine fixed colours used in turn from the first page on (a style sheet cannot colour one
// tab by its index). A tab whose data holds a valid QColor is painted in that colour instead.
class ColourTabBar : public QTabBar {
public:
    explicit ColourTabBar(QWidget *parent = nullptr);

    // The colour of page index: row index mod 9 of the table ($BBGGRR values).
    static QColor TabColour(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// Gives Pages a ColourTabBar; its pages, their captions, icons, tips and the current page stay.
void ColourPageTabs(QTabWidget *Pages);

} // namespace norvik
