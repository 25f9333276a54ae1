#pragma once
// What the native controls' sources share; includes Qt, so only src/platform uses it.
#include <QWidget>

#include "platform/Controls.h"
#include "platform/PlatformPrivate.h"

namespace platform {
// The control's widget as W, or null when it is not one.
template <class W>
W* As(const CWnd* w) {
    return w->d->widget ? qobject_cast<W*>(w->d->widget.data()) : nullptr;
}
// The classic scroll code of a toolkit slider action (SB_ENDSCROLL for none of them).
UINT ScrollActionCode(int action);
// The classic messages of the native controls (EM_*, CB_*, LB_*, clipboard); false when msg
// is not one of ctl's.
bool ControlMessage(CNativeCtrl* ctl, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);
}  // namespace platform

namespace platform {
// Gives a native control another widget (of another kind) in place of its own: the new one
// takes the old one's parent, geometry, stacking, visibility, enabled state, font,
// palette, cursor, margins, event handling and focus; the old one is deleted later.
// The caller puts the text and the control's own state into the new widget.
void ReplaceNativeWidget(CWnd* ctl, QWidget* fresh);
}  // namespace platform
