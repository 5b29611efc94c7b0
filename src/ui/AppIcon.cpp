/*
 * Collects the 16, 32, 48 and 256 pixel images from the resources into one icon.
 */
#include "ui/AppIcon.h"

namespace orvandel {

QIcon ApplicationIcon() {
    QIcon icon;
    for (const char* size : {"16", "32", "48", "256"})
        icon.addFile(QStringLiteral(":/orvandel/orvandel-%1.png").arg(QLatin1String(size)));
    return icon;
}

} // namespace orvandel
