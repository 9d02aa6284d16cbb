#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QAbstractSpinBox;

namespace norvik {

// Windows colour values: $BBGGRR (blue in the high byte), as settings and form designs give them.
QColor fromBgr(quint32 bgr);

// The system colours the forms name, from one fixed palette so that every terminal and every
// screenshot draws them alike.
enum class SysColour { BtnFace, BtnShadow, BtnHighlight, BtnText, GrayText, Window, WindowText, SkyBlue,
                       Highlight, HighlightText };
QColor sysColour(SysColour which);

// The font a form design names, with the design's faces mapped to the installed ones: Arial ->
// Liberation Sans, Arial Narrow -> Liberation Sans Narrow, Courier New -> Liberation Mono; other
// names are used as given.
QString fontFamily(const QString &designFace);
QFont formFont(const QString &designFace, int points, bool bold = false);

// Up and down buttons a finger can hit on a spin box (each FingerArrowWidth wide, the box at least
// FingerHeight high): a touch till's time and number boxes.
constexpr int FingerArrowWidth = 40;
constexpr int FingerHeight = 44;
void fingerSizedArrows(QAbstractSpinBox *box);

} // namespace norvik
