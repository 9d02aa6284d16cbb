/*
 * Supplies the menu colours by index and converts between RGB and HSL, so that a button's colour
 * can be made lighter or darker at the same hue. The argument order differs by direction: RGBToHSL
 * fills H, S, L but HSLToRGB takes L, S, H, and swapped doubles still compile.
 */
#include "MenuColours.h"

#include <array>
#include <cmath>

namespace norvik {

namespace {

// Entries have no alpha; MenuColour adds it. Items refer to colours by position, so a changed
// order would recolour their buttons.
constexpr std::array<QRgb, MenuColourCount> menuColours = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0, 0x808080, 0xFF0000,
    0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF, 0x8080FF, 0x0080FF, 0x8000FF, 0x80FF80,
    0x00FF80, 0x80FF00, 0xFF8080, 0xFF0080, 0xFF8000, 0xC08080, 0xC00080, 0xC08000, 0x80FFFF, 0xFF80FF,
    0xFFFF80, 0x40C0FF, 0x40FFC0, 0xFFC040, 0x40C0C0, 0xC040C0, 0xC0C040, 0xC04040, 0x40C040, 0x4040C0};

// value x 255 rounded, halves to even, kept to 0-255.
int hslChannel(double value)
{
    const double scaled = std::nearbyint(value * 255.0);
    return scaled < 0 ? 0 : scaled > 255 ? 255 : static_cast<int>(scaled);
}

} // namespace

QRgb MenuColour(int Index, int Fallback)
{
    // Fallback is not range-checked. Index 40 with Fallback 7 gives entry 7.
    const int i = Index >= 0 && Index < MenuColourCount ? Index : Fallback;
    return 0xFF000000u | menuColours[static_cast<size_t>(i)];
}

double MaxFloat(double A, double B)
{
    return A > B ? A : B;
}

double MinFloat(double A, double B)
{
    return A < B ? A : B;
}

void RGBToHSL(QRgb Colour, double &H, double &S, double &L)
{
    const double r = qRed(Colour) / 255.0;
    const double g = qGreen(Colour) / 255.0;
    const double b = qBlue(Colour) / 255.0;
    const double max = MaxFloat(r, MaxFloat(g, b));
    const double min = MinFloat(r, MinFloat(g, b));
    L = (max + min) / 2;
    // A grey has no hue, and d would be a zero divisor below.
    if (max == min) {
        H = S = 0;
        return;
    }
    const double d = max - min;
    S = L >= 0.5 ? d / (2 - max - min) : d / (max + min);
    if (max == r)
        H = (g - b) / d;
    else if (max == g)
        H = (b - r) / d + 2;
    else
        H = (r - g) / d + 4;
    H /= 6;
    // Reds leaning to blue come out negative: 0xFF0080 gives about -0.084, which becomes 0.916.
    if (H < 0)
        H += 1;
}

int HueToRGB(double M1, double M2, double H)
{
    if (H < 0)
        H += 1;
    else if (H > 1)
        H -= 1;
    double value;
    if (6 * H < 1)
        value = M1 + (M2 - M1) * 6 * H;
    else if (2 * H < 1)
        value = M2;
    else if (3 * H < 2)
        value = M1 + (M2 - M1) * (2.0 / 3.0 - H) * 6;
    else
        value = M1;
    return hslChannel(value);
}

QRgb HSLToRGB(double L, double S, double H)
{
    if (S == 0) {
        const int grey = hslChannel(L);
        return qRgb(grey, grey, grey);
    }
    // For pure red, L 0.5 and S 1 give m2 = 1 and m1 = 0, the highest and lowest channel.
    const double m2 = L > 0.5 ? L + S - L * S : L * (1 + S);
    const double m1 = 2 * L - m2;
    return qRgb(HueToRGB(m1, m2, H + 1.0 / 3.0), HueToRGB(m1, m2, H), HueToRGB(m1, m2, H - 1.0 / 3.0));
}

} // namespace norvik
