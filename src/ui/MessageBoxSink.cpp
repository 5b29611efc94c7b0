#include "ui/MessageBoxSink.h"

#include <QApplication>
#include <QMessageBox>

namespace orvandel {

void MessageBoxSink::Show(const std::string& text) {
    QWidget* owner = QApplication::activeWindow();
    if (!owner) owner = fallbackOwner;
    // Messages are plain text: a file name with "<" in it is not markup.
    QMessageBox box(QMessageBox::Warning, QString::fromLatin1(MessageBoxTitle),
                    QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size())),
                    QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);
    box.setObjectName(QStringLiteral("messageBox"));
    box.exec();
}

} // namespace orvandel
