/*
 * Converts dialog units to pixels from one font's metrics, which the constructor reads once.
 */
#include "ui/DialogUnits.h"

#include <cmath>

#include <QApplication>
#include <QFontMetrics>

namespace orvandel {

QFont DialogFont() {
    QFont font = QApplication::font();
    font.setPointSize(DialogPointSize);
    return font;
}

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const int letters =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Rounds the average over the 52 letters: a run of 364 pixels gives 364 / 26 = 14, then (14 +
    // 1) / 2 = 7.
    baseX = (letters / 26 + 1) / 2;
    baseY = metrics.height();
}

void DialogUnits::WidenToFit(int pixels, int units) {
    // Half a pixel more, so that the rounded edges of a control still hold it.
    if (units > 0 && ToPixelsX(units) < pixels) baseX = (pixels + 0.5) * 4.0 / units;
}

int DialogUnits::ToPixelsX(int units) const { return static_cast<int>(std::lround(units * baseX / 4.0)); }

int DialogUnits::ToPixelsY(int units) const {
    return static_cast<int>(std::lround(units * static_cast<double>(baseY) / 8.0));
}

QRect DialogUnits::ToPixels(int x, int y, int width, int height) const {
    const int left = ToPixelsX(x), top = ToPixelsY(y);
    return {left, top, ToPixelsX(x + width) - left, ToPixelsY(y + height) - top};
}

} // namespace orvandel
