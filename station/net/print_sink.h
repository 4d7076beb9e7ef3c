// The print area: the main window's own surface, on which the TCP client link writes its
// progress lines, one below the other. The main window implements it; tests record the lines.
#pragma once

#include <QString>

namespace txw {

class PrintSink {
public:
    virtual ~PrintSink() = default;
    // Empties the area and puts the print position back at the top-left corner.
    virtual void newPage() = 0;
    // Writes `line` at the print position and moves the position to the next line.
    virtual void printLine(const QString& line) = 0;
};

}  // namespace txw
