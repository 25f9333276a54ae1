// Print preview and printing of a window's picture.
#include "platform/Print.h"

#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include "platform/PlatformPrivate.h"

namespace platform {
namespace {

// When set, ShowPrintPreview and PrintWithDialog hand the whole call to this hook and return its
// answer, without picturing the window or opening any dialog.
PrintHook g_printHook;

// The window with its children as shown, in device pixels.
QImage Picture(CWnd* wnd) {
    if (!wnd || !wnd->d || !wnd->d->widget) return {};
    wnd->UpdateWindow();
    QImage img = wnd->d->widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // A ratio of 1 makes the grabbed device pixels count as plain pixels, so FitOnPage sizes the
    // page from the true pixel count.
    img.setDevicePixelRatio(1);
    return img;
}

// One page: white paper, the picture fitted into `page` (the painter's coordinates).
void PaintPage(QPainter& painter, const QRect& page, const QImage& picture) {
    painter.fillRect(page, Qt::white);
    // FitOnPage takes an exclusive right and bottom edge while QRect's right() and bottom() are
    // the last pixel inside, hence the +1 on both.
    const CRect at = FitOnPage(CSize(picture.width(), picture.height()),
                               CRect(page.left(), page.top(), page.right() + 1, page.bottom() + 1));
    // An empty picture or page leaves the page plain white.
    if (at.IsRectEmpty()) return;
    // The picture is almost always stretched or shrunk to the page's resolution, so it is filtered
    // rather than sampled.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(QRect(at.left, at.top, at.Width(), at.Height()), picture);
}

void PreparePrinter(QPrinter& printer, const std::string& title, const QImage& picture) {
    printer.setDocName(ToQ(title));
    // A square picture gets a portrait page.
    printer.setPageOrientation(picture.width() > picture.height() ? QPageLayout::Landscape
                                                                  : QPageLayout::Portrait);
}

void PrintPage(QPrinter* printer, const QImage& picture) {
    QPainter painter;
    // When the painter cannot begin on the printer, nothing is drawn and no error is reported.
    if (!painter.begin(printer)) return;
    PaintPage(painter, QRect(0, 0, printer->width(), printer->height()), picture);
    painter.end();
}

QWidget* Owner(CWnd* wnd) {
    // The owner is the top-level parent, or the window itself when it has none; it is null for a
    // null window or one without a widget.
    CWnd* top = wnd ? wnd->GetTopLevelParent() : nullptr;
    if (!top) top = wnd;
    return top && top->d ? top->d->widget.data() : nullptr;
}

}  // namespace

CRect FitOnPage(CSize picture, const CRect& page) {
    // Example: a 300x600 picture on the page (0,0,1000,1000) first gets height 600*1000/300 =
    // 2000, too tall, so height becomes 1000 and width 300*1000/600 = 500, centred at left 250,
    // giving (250,0,750,1000).
    if (picture.cx <= 0 || picture.cy <= 0 || page.IsRectEmpty()) return CRect();
    // The larger scale that keeps both sides inside the page.
    int width = page.Width();
    // The product is taken in 64 bits so large pictures on high-resolution pages cannot overflow
    // int.
    int height = static_cast<int>(static_cast<long long>(picture.cy) * width / picture.cx);
    if (height > page.Height()) {
        height = page.Height();
        width = static_cast<int>(static_cast<long long>(picture.cx) * height / picture.cy);
    }
    // With an odd leftover, the extra pixel of margin falls on the right.
    const int left = page.left + (page.Width() - width) / 2;
    return CRect(left, page.top, left + width, page.top + height);
}

BOOL RenderWindowPage(CWnd* wnd, CSize page, CBitmap& out) {
    const QImage picture = Picture(wnd);
    if (picture.isNull() || page.cx <= 0 || page.cy <= 0) return FALSE;
    QImage paper(page.cx, page.cy, QImage::Format_RGB32);
    {
        QPainter painter(&paper);
        PaintPage(painter, QRect(0, 0, page.cx, page.cy), picture);
    }
    // The bitmap takes the painted paper as its surface, replacing whatever it held.
    out.m_surface = std::make_shared<Surface>(std::move(paper));
    return TRUE;
}

void SetPrintHook(PrintHook hook) { g_printHook = std::move(hook); }

BOOL ShowPrintPreview(CWnd* wnd, const std::string& title) {
    if (g_printHook) return g_printHook(wnd, title, true);
    const QImage picture = Picture(wnd);
    if (picture.isNull()) return FALSE;
    QPrinter printer(QPrinter::HighResolution);
    PreparePrinter(printer, title, picture);
    QWidget* owner = Owner(wnd);
    QPrintPreviewDialog dialog(&printer, owner);
    // Large enough to read the page: most of the program's window.
    if (owner) dialog.resize(owner->width() * 4 / 5, owner->height() * 4 / 5);
    dialog.setWindowTitle(ToQ(title.empty() ? std::string("打印预览") : "打印预览 - " + title));
    // The preview asks for pages whenever it lays them out and when printing from it; the picture
    // is captured by reference and, being declared before the dialog, outlives it.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested,
                     [&picture](QPrinter* p) { PrintPage(p, picture); });
    RunToolkitDialog(dialog);
    // TRUE once the preview has closed, whether or not anything was printed from it.
    return TRUE;
}

BOOL PrintWithDialog(CWnd* wnd, const std::string& title) {
    if (g_printHook) return g_printHook(wnd, title, false);
    const QImage picture = Picture(wnd);
    if (picture.isNull()) return FALSE;
    QPrinter printer(QPrinter::HighResolution);
    PreparePrinter(printer, title, picture);
    QPrintDialog dialog(&printer, Owner(wnd));
    dialog.setWindowTitle(ToQ("打印"));
    // A cancelled dialog prints nothing.
    if (RunToolkitDialog(dialog) != QDialog::Accepted) return FALSE;
    PrintPage(&printer, picture);
    return TRUE;
}

}  // namespace platform
