// Shows every message of the system in a modal box: the text, one OK button
// and the exclamation icon, titled with the program's name. Show returns when
// the user has pressed OK.
#pragma once

#include <QString>

#include "platform/Message.h"

class QWidget;

namespace orvandel {

// The title of every message box.
inline constexpr char MessageBoxTitle[] = "orvandel";

class MessageBoxSink : public MessageSink {
public:
    // `fallbackOwner` owns a box shown while no window of the program is
    // active (nullptr: no owner).
    explicit MessageBoxSink(QWidget* fallbackOwner = nullptr) : fallbackOwner(fallbackOwner) {}
    void Show(const std::string& text) override;

private:
    QWidget* fallbackOwner;
};

} // namespace orvandel
