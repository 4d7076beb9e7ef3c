// The picture of the connection settings dialog: a blue gear, drawn at 16, 32 and 48 pixels.
#pragma once

#include <QIcon>

namespace txw {

QIcon gearIcon();

}  // namespace txw
