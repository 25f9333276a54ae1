// A native control's widget exchanged for another kind while the control lives on.
#include "platform/ControlsPrivate.h"
#include "platform/WndEventFilter.h"

namespace platform {

void ReplaceNativeWidget(CWnd* ctl, QWidget* fresh) {
    WndPrivate* d = ctl->d.get();
    QWidget* old = d->widget;
    d->widget = fresh;
    if (!old) return;  // not created yet: the new widget is simply the control's
    // the window's events come from the new widget, exactly as from the old one
    fresh->setProperty("tarrowWnd", old->property("tarrowWnd"));
    fresh->setParent(old->parentWidget());
    fresh->setGeometry(old->geometry());
    fresh->stackUnder(old);
    if (old->testAttribute(Qt::WA_SetFont)) fresh->setFont(old->font());
    if (old->testAttribute(Qt::WA_SetPalette)) fresh->setPalette(old->palette());
    if (old->testAttribute(Qt::WA_SetCursor)) fresh->setCursor(old->cursor());
    fresh->setContentsMargins(old->contentsMargins());
    fresh->setFocusPolicy(old->focusPolicy());
    fresh->setEnabled(!old->testAttribute(Qt::WA_ForceDisabled));
    if (d->eventFilter) {
        fresh->installEventFilter(d->eventFilter);
        fresh->setMouseTracking(true);
        for (QWidget* inner : fresh->findChildren<QWidget*>())
            if (!inner->isWindow()) {
                inner->installEventFilter(d->eventFilter);
                inner->setMouseTracking(true);
            }
    }
    // the new widget takes the focus before the old one goes, so that the focus does not
    // wander to a neighbour in between (the window keeps it: nothing is told)
    const bool focused = old->hasFocus();
    if (!old->isHidden()) fresh->show();
    if (focused) fresh->setFocus(Qt::OtherFocusReason);
    QObject::disconnect(old, nullptr, nullptr, nullptr);
    if (d->eventFilter) {
        old->removeEventFilter(d->eventFilter);
        for (QWidget* inner : old->findChildren<QWidget*>()) inner->removeEventFilter(d->eventFilter);
    }
    old->setProperty("tarrowWnd", QVariant());
    old->hide();
    old->deleteLater();
}

}  // namespace platform
