#pragma once
// Thin arcs drawn again from kept stamps of the pixels the toolkit's stroke set.
#include "platform/PlatformPrivate.h"

namespace platform {

// Draws the arc of the box (l, t, r, b) from the angle start over span (16ths of a degree)
// from a stamp if it can; false leaves it to the toolkit.
bool ArcFromStamp(DCState& s, int l, int t, int r, int b, int start, int span);

}  // namespace platform
