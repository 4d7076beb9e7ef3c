// The station's pictures: the antenna mast without waves (no link) and with green
// radiating waves (telemetry arriving), drawn at 16, 32 and 48 pixels.
#pragma once

#include <QIcon>

namespace txw {

QIcon mastIcon(bool radiating);
QIcon stationWindowIcon();

}  // namespace txw
