// The operator's message boxes: modal, with an OK button, as the station shows its messages.
#pragma once

#include <QString>

namespace txw {

class OperatorMessages {
public:
    virtual ~OperatorMessages() = default;
    // Shows `text` under `title` and returns when the operator has closed the box.
    virtual void messageBox(const QString& text, const QString& title) = 0;
};

// The title of the station's own messages.
inline constexpr const char* kMessageTitle = "Vesk";

}  // namespace txw
