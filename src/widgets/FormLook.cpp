/*
 * Turns the colours and fonts that form designs name into Qt ones, and enlarges spin box arrows
 * for touch. The system colours go through fromBgr, so their table is written blue first, and
 * formFont goes through fontFamily, so a caller passes the design's own face name.
 */
#include "FormLook.h"

#include <QAbstractSpinBox>

namespace norvik {

QColor fromBgr(quint32 bgr)
{
    // The low byte is red: 0xF0CAA6 gives red 0xA6, green 0xCA, blue 0xF0. The top eight bits are
    // ignored.
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

QColor sysColour(SysColour which)
{
    switch (which) {
    case SysColour::BtnFace:
        return fromBgr(0xF0F0F0);
    case SysColour::BtnShadow:
        return fromBgr(0xA0A0A0);
    case SysColour::BtnHighlight:
    case SysColour::Window:
    case SysColour::HighlightText:
        return fromBgr(0xFFFFFF);
    case SysColour::BtnText:
    case SysColour::WindowText:
        return fromBgr(0x000000);
    case SysColour::GrayText:
        return fromBgr(0x6D6D6D);
    case SysColour::SkyBlue:
        return fromBgr(0xF0CAA6);
    case SysColour::Highlight:
        return fromBgr(0xD77800);
    }
    // Reached only by a value outside the enumeration.
    return fromBgr(0xF0F0F0);
}

QString fontFamily(const QString &designFace)
{
    if (designFace.compare(QLatin1String("Arial"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Liberation Sans");
    if (designFace.compare(QLatin1String("Arial Narrow"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Liberation Sans Narrow");
    if (designFace.compare(QLatin1String("Courier New"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Liberation Mono");
    return designFace;
}

QFont formFont(const QString &designFace, int points, bool bold)
{
    QFont f(fontFamily(designFace));
    f.setPointSize(points);
    f.setBold(bold);
    // The test sees the mapped name, so Courier New gets the hint too; it steers font matching
    // when the face is not installed.
    if (f.family() == QLatin1String("Liberation Mono"))
        f.setStyleHint(QFont::Monospace);
    return f;
}

} // namespace norvik

namespace norvik {

void fingerSizedArrows(QAbstractSpinBox *box)
{
    box->setMinimumHeight(FingerHeight);
    box->setStyleSheet(QStringLiteral("QAbstractSpinBox::up-button { subcontrol-origin: border; "
                                      "subcontrol-position: top right; width: %1px; }"
                                      "QAbstractSpinBox::down-button { subcontrol-origin: border; "
                                      "subcontrol-position: bottom right; width: %1px; }")
                           .arg(FingerArrowWidth));
}

} // namespace norvik
