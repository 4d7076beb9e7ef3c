// Where the lamp's rings sit for a given control size: the largest lamp that fits,
// centred, with its bezel, body and gleam radii.
#pragma once

namespace lampctl {

struct LampGeometry {
    int cx = 0;  // centre, in pixels from the control's top left
    int cy = 0;
    int radius = 0;          // r: the inner bezel ring
    int gleamOffset = 0;     // how far inside r the gleam starts
    int gleamThickness = 0;  // the gleam has this many rings plus one

    int outerBezelRadius() const { return radius + 1; }
    int innerBezelRadius() const { return radius; }
    int bodyRadius() const { return radius - 1; }
    int gleamOuterRadius() const { return radius - gleamOffset; }
    int gleamInnerRadius() const { return radius - gleamOffset - gleamThickness; }

    bool operator==(const LampGeometry&) const = default;
};

// For a control of w x h pixels. Below 12 pixels in the smaller dimension some
// radii come out zero or negative; lamp_paint.cpp says what is drawn then.
LampGeometry lampGeometry(int w, int h);

}  // namespace lampctl
