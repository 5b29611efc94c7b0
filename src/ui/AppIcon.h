// The application icon, in the sizes the window system asks for.
#pragma once

#include <QIcon>

namespace orvandel {

QIcon ApplicationIcon();

} // namespace orvandel
