#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace norvik {

// The font of a label component as the button editor stores it ("Font1.bin"). Plain values, so
// that the menu model needs no GUI application; the screen's ButtonQFont makes the QFont when
// painting. The colour is a plain 0xAARRGGBB number (the layout of QRgb).
struct TButtonFont {
    bool Loaded = false; // false: the application's default font
    QString Name;
    int Height = 0; // pixels; negative: character height, positive: cell height
    int Size = 0;   // points, when no height was stored
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    quint32 Color = 0xFF000000;
};

// Reads the label's Font.Name, Height or Size, Style and Color from a component stream ("TPF0"),
// skipping every other property. Throws std::runtime_error naming what is wrong.
TButtonFont ReadButtonFont(const QByteArray &Stream);

} // namespace norvik
