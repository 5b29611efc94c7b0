// The about box: the program's icon, its name and version, and OK.
#pragma once

#include <QDialog>

namespace orvandel {

class AboutBox : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(QWidget* parent = nullptr);
};

} // namespace orvandel
