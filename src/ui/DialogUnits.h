// Dialog units: the coordinates in which the windows are laid out, so that a
// window keeps its proportions on any font. One horizontal unit is a quarter
// of the font's average character width, one vertical unit an eighth of its
// height.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

namespace orvandel {

// The point size of the windows' font.
inline constexpr int DialogPointSize = 8;

// The application's font at the windows' point size.
QFont DialogFont();

class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);

    // Average width of the letters A-Z and a-z, rounded; the font's height.
    double BaseX() const { return baseX; }
    int BaseY() const { return baseY; }

    // Fonts whose lower-case letters are wide for their average need more
    // room than the average gives: widens the horizontal unit, keeping the
    // window's proportions, so that `pixels` fit into `units`.
    void WidenToFit(int pixels, int units);

    int ToPixelsX(int units) const;
    int ToPixelsY(int units) const;
    QSize ToPixels(int width, int height) const { return {ToPixelsX(width), ToPixelsY(height)}; }
    // Edges are converted, not sizes, so that controls that meet in units
    // meet in pixels.
    QRect ToPixels(int x, int y, int width, int height) const;

private:
    double baseX;
    int baseY;
};

} // namespace orvandel
