#pragma once
// Small filled polygons drawn again from kept stamps of the pixels the toolkit set.
#include "platform/PlatformPrivate.h"

namespace platform {

// Draws the polygon of n points (logical) from a stamp if it can; false leaves it to the
// toolkit.
bool PolygonFromStamp(DCState& s, const POINT* pts, int n);

}  // namespace platform
