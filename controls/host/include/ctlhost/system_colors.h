// The desktop's 3-D colours that the controls draw their edges and bezels in.
#pragma once

#include <QRgb>

class QPalette;

namespace ctlhost {

struct SystemColors {
    QRgb buttonFace = qRgb(240, 240, 240);    // face of buttons and panels
    QRgb buttonShadow = qRgb(160, 160, 160);  // outer shadow of a sunken edge
    QRgb highlight3D = qRgb(255, 255, 255);   // outer light of a sunken edge
    QRgb darkShadow3D = qRgb(105, 105, 105);  // inner shadow
    QRgb light3D = qRgb(227, 227, 227);       // inner light
    QRgb windowBackground = qRgb(255, 255, 255);

    static SystemColors fromPalette(const QPalette& palette);
};

}  // namespace ctlhost
