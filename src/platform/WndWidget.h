#pragma once
// The widget of a window the layer draws itself: shows the window's back buffer.
#include <QWidget>

#include "platform/PlatformPrivate.h"

namespace platform {

class WndWidget : public QWidget {
public:
    WndWidget(CWnd* w, QWidget* parent, Qt::WindowFlags f);
    CWnd* wnd;  // null once the window is gone

protected:
    void paintEvent(QPaintEvent* e) override;
    // where the input method puts its composition and candidate windows
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
};

}  // namespace platform
