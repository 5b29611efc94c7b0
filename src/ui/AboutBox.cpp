/*
 * Builds a fixed-size dialog laid out in dialog units of its own font: the application icon, a
 * version label and a default OK button that accepts the dialog.
 */
#include "ui/AboutBox.h"

#include <algorithm>

#include <QLabel>
#include <QPushButton>

#include "ui/AppIcon.h"
#include "ui/DialogUnits.h"
#include "version/Version.h"

namespace orvandel {

AboutBox::AboutBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setWindowTitle(tr("About Orvandel"));
    setFont(DialogFont());
    const DialogUnits units(font());
    // The size is 180 by 40 dialog units, converted after the font is set so that it matches the
    // controls.
    setFixedSize(units.ToPixels(180, 40));

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("aboutIcon"));
    const QRect iconRect = units.ToPixels(11, 10, 20, 20);
    // Horizontal and vertical units differ, so the icon takes the smaller side to stay square.
    const int side = std::min(iconRect.width(), iconRect.height());
    icon->setGeometry(iconRect.x(), iconRect.y(), side, side);
    icon->setPixmap(ApplicationIcon().pixmap(side, side));

    auto* version = new QLabel(tr("Orvandel Version " ORVANDEL_VERSION), this);
    version->setObjectName(QStringLiteral("aboutVersion"));
    version->setGeometry(units.ToPixels(40, 16, 80, 8));
    version->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* ok = new QPushButton(tr("OK"), this);
    ok->setObjectName(QStringLiteral("aboutOk"));
    ok->setGeometry(units.ToPixels(124, 13, 50, 14));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

} // namespace orvandel
