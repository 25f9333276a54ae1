// Clipboard, shell open and screenshots.
#include "platform/Services.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <QUrl>

#include "platform/PlatformPrivate.h"

namespace platform {
namespace {
// When set, ShellOpen hands the URL to this hook instead of the desktop.
std::function<void(const std::string&)> g_openHook;
ShownTextWatch g_textWatch;
}
void SetShownTextWatch(ShownTextWatch watch) { g_textWatch = std::move(watch); }
void NoteShownText(const std::string& text) {
    // Empty texts never reach the watch.
    if (g_textWatch && !text.empty()) g_textWatch(text);
}
BOOL SetClipboardText(const std::string& utf8) {
    // Without a running application there is no clipboard and nothing is set.
    if (!QGuiApplication::clipboard()) return FALSE;
    QGuiApplication::clipboard()->setText(ToQ(utf8));
    return TRUE;
}
std::string GetClipboardText() {
    return QGuiApplication::clipboard() ? FromQ(QGuiApplication::clipboard()->text())
                                        : std::string();
}
void SetShellOpenHook(std::function<void(const std::string&)> hook) {
    g_openHook = std::move(hook);
}
BOOL ShellOpen(const std::string& url) {
    if (url.empty()) return FALSE;
    // The hook counts as success whatever it does with the URL.
    if (g_openHook) {
        g_openHook(url);
        return TRUE;
    }
    // A bare host name gets the http scheme and an existing local path becomes a file URL; FALSE
    // when the result is invalid or the desktop cannot open it.
    QUrl u = QUrl::fromUserInput(ToQ(url));
    return u.isValid() && QDesktopServices::openUrl(u);
}
BOOL CaptureWindow(CWnd* wnd, CBitmap& out) {
    if (!wnd || !wnd->d || !wnd->d->widget) return FALSE;
    wnd->UpdateWindow();
    QImage img = wnd->d->widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (img.isNull()) return FALSE;
    img.setDevicePixelRatio(1);  // a bitmap of the device pixels, as the screen shows them
    out.m_surface = std::make_shared<Surface>(std::move(img));
    return TRUE;
}
BOOL CaptureShownWindow(CWnd* wnd, CBitmap& out) {
    if (!wnd || !wnd->d || !wnd->d->widget) return FALSE;
    QWidget* w = wnd->d->widget;
    // A top-level widget not yet shown as a native window has no handle, and the capture fails.
    QWindow* top = w->window()->windowHandle();
    QScreen* screen = top ? top->screen() : nullptr;
    if (!screen || !w->isVisible()) return FALSE;
    // the top-level window's own pixels (its backing store where the platform keeps one),
    // cut to the widget
    const QPoint at = w->mapTo(w->window(), QPoint(0, 0));
    // The offset and size are the widget's logical pixels within the top-level window; the grabbed
    // image comes back in the screen's device pixels.
    QImage img = screen->grabWindow(top->winId(), at.x(), at.y(), w->width(), w->height())
                     .toImage()
                     .convertToFormat(QImage::Format_RGB32);
    if (img.isNull()) return FALSE;
    img.setDevicePixelRatio(1);
    out.m_surface = std::make_shared<Surface>(std::move(img));
    return TRUE;
}
BOOL SaveWindowScreenshot(CWnd* wnd, const std::string& pngPath) {
    CBitmap bmp;
    // The PNG is written only when the capture succeeded.
    return CaptureWindow(wnd, bmp) && bmp.SavePng(pngPath);
}
}  // namespace platform
