// Modal runs and the input they hold (see PlatformPrivate.h). Disabling the owner is not
// enough on its own: the windows it owns stay enabled (the dialog among them, a tool
// window beside it), and the toolkit asks whether a widget is enabled only after the
// application's and the window's filters, where the layer turns input into messages.
#include <QApplication>
#include <QDialog>
#include <QWindow>

#include "platform/PlatformPrivate.h"

namespace platform {

namespace {

struct ModalRun {
    HWND hwnd = nullptr;        // ours; null for a dialog of the toolkit's
    QPointer<QWidget> toolkit;  // the toolkit's dialog
    quint64 since = 0;          // windows shown up to this count are covered
    bool ended = false;
    bool live = true;  // its scope is still open
};
std::vector<ModalRun> g_runs;
quint64 g_shown = 0;
const char kShownAt[] = "tarrowShownAt";

// The innermost run still going, null for none.
const ModalRun* InnermostRun() {
    for (auto it = g_runs.rbegin(); it != g_runs.rend(); ++it) {
        if (!it->live || it->ended) continue;
        if (it->hwnd && !CWnd::FromHandle(it->hwnd)) continue;  // gone: its loop is ending
        if (!it->hwnd && (!it->toolkit || it->toolkit->isHidden())) continue;  // answered
        return &*it;
    }
    return nullptr;
}

// The window a run shows: ours, or the toolkit's dialog.
QWidget* RunWindow(const ModalRun& run) {
    if (!run.hwnd) return run.toolkit.data();
    CWnd* wnd = CWnd::FromHandle(run.hwnd);
    return wnd && wnd->d ? wnd->d->widget.data() : nullptr;
}

// Whether window is top or owned by it, directly or through others: a top-level window's
// parent widget is its owner's (or a child of it).
bool OwnedBy(const QWidget* window, const QWidget* top) {
    for (const QWidget* w = window; w;
         w = w->parentWidget() ? w->parentWidget()->window() : nullptr)
        if (w == top) return true;
    return false;
}

quint64 ShownAt(const QWidget* window) {
    const QVariant v = window->property(kShownAt);
    return v.isValid() ? v.value<quint64>() : 0;
}

}  // namespace

ModalRunScope::ModalRunScope(CWnd* wnd, quint64 since) : m_index(g_runs.size()) {
    g_runs.push_back({wnd ? wnd->m_hWnd : nullptr, nullptr, since, false, true});
}

ModalRunScope::ModalRunScope(QWidget* dialog) : m_index(g_runs.size()) {
    g_runs.push_back({nullptr, dialog, g_shown, false, true});
}

// Runs end innermost first; an outer scope closed before an inner one (a loop that a
// nested one's window took down) waits for it.
ModalRunScope::~ModalRunScope() {
    if (m_index < g_runs.size()) g_runs[m_index].live = false;
    while (!g_runs.empty() && !g_runs.back().live) g_runs.pop_back();
}

quint64 ShownCount() {
    return g_shown;
}

void NoteWindowShown(QWidget* window) {
    if (window) window->setProperty(kShownAt, QVariant::fromValue<quint64>(++g_shown));
}

void ModalRunEnding(HWND wnd) {
    for (auto it = g_runs.rbegin(); it != g_runs.rend(); ++it)
        if (it->live && !it->ended && it->hwnd == wnd) {
            it->ended = true;
            return;
        }
}

bool ModalRunActive() {
    return InnermostRun() != nullptr;
}

bool InputHeldByModal(const QWidget* target) {
    if (g_runs.empty() || !target) return false;
    const ModalRun* run = InnermostRun();
    if (!run) return false;
    const QWidget* top = target->window();
    const Qt::WindowType type = top->windowType();
    if (type == Qt::Popup || type == Qt::ToolTip) return false;
    const QWidget* modal = RunWindow(*run);
    // the run's window and what it owns take input; the windows it is owned by never do, even
    // shown again while it runs
    if (modal) {
        if (OwnedBy(top, modal)) return false;
        if (OwnedBy(modal, top)) return true;
    }
    return ShownAt(top) <= run->since;
}

void ActivateInnermostModal() {
    const ModalRun* run = InnermostRun();
    if (!run) return;
    QWidget* modal = RunWindow(*run);
    if (!modal || !modal->isVisible() || modal->isActiveWindow()) return;
    if (CWnd* wnd = CWnd::FromHandle(run->hwnd)) {
        wnd->SetForegroundWindow();
        return;
    }
    if (modal->isMinimized()) modal->showNormal();
    modal->raise();
    modal->activateWindow();
}

int RunToolkitDialog(QDialog& dialog) {
    // Ends the loop once the dialog is hidden (answered, closed, cancelled), as the toolkit's
    // own run of it ends; a window manager's minimising hides it without ending anything.
    struct RunEnd : QObject {
        QEventLoop loop;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Hide && !e->spontaneous()) loop.exit();
            return false;
        }
    } end;
    QPointer<QDialog> alive(&dialog);
    QObject::connect(&dialog, &QObject::destroyed, &end.loop, [&end] { end.loop.exit(); });
    dialog.installEventFilter(&end);
    // (a message box makes itself modal in the toolkit's way as it is made)
    dialog.setModal(false);
    dialog.setWindowModality(Qt::NonModal);
    dialog.setResult(0);
    {
        UiLoopScope scope;
        ModalRunScope run(&dialog);
        // The dialog takes the keyboard, window manager or not, as the program's dialogs do.
        dialog.show();
        dialog.raise();
        dialog.activateWindow();
        if (!dialog.isHidden()) end.loop.exec(QEventLoop::DialogExec);
    }
    if (!alive) return QDialog::Rejected;
    dialog.removeEventFilter(&end);
    return dialog.result();
}

bool CancelToolkitRuns() {
    std::vector<QPointer<QWidget>> running;
    for (auto it = g_runs.rbegin(); it != g_runs.rend(); ++it)
        if (it->live && it->toolkit && !it->toolkit->isHidden()) running.push_back(it->toolkit);
    for (const QPointer<QWidget>& w : running)
        if (auto* dialog = qobject_cast<QDialog*>(w.data()); dialog && !dialog->isHidden())
            dialog->reject();
    return !running.empty();
}

QWidget* WidgetOfWindow(const QObject* object) {
    const auto* window = qobject_cast<const QWindow*>(object);
    if (!window || !window->handle()) return nullptr;
    QWidget* w = QWidget::find(window->winId());
    return w && w->windowHandle() == window ? w : nullptr;
}

}  // namespace platform
