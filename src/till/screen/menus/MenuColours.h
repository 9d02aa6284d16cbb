#pragma once

#include <QtGui/qrgb.h>

namespace norvik {

// The 40 button colours of the touch menus and of the colour grid of the button editor.
constexpr int MenuColourCount = 40;
// Colour Index of the table; an index outside it gives the colour of Fallback (a valid index).
QRgb MenuColour(int Index, int Fallback);
// Text and face colour of a button; outside the table the values of a new button (0 and 7).
inline QRgb MenuTextColour(int Index) { return MenuColour(Index, 0); }
inline QRgb MenuFaceColour(int Index) { return MenuColour(Index, 7); }

// Hue, saturation and lightness from 0 to 1; channels 0-255.
void RGBToHSL(QRgb Colour, double &H, double &S, double &L);
QRgb HSLToRGB(double L, double S, double H);
// One channel of HSLToRGB from the two lightness bounds and a hue.
int HueToRGB(double M1, double M2, double H);
double MaxFloat(double A, double B);
double MinFloat(double A, double B);

} // namespace norvik
