// Message box, colour chooser and file dialogs.
#include "platform/CommonDialogs.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include "platform/PlatformPrivate.h"
#include "platform/Services.h"

using namespace platform;

namespace {
// While set, MessageBox returns this hook's answer right after noting the texts, before an owner
// is resolved or any box is built.
MessageBoxHook g_msgHook;
// Takes the resolved owner and topmost flag as well; the two setters below clear each other, so at
// most one of the two message hooks is set at a time.
std::function<int(const MessageBoxRequest&)> g_requestHook;
std::function<bool(COLORREF&)> g_colorHook;
std::function<bool(BOOL, std::string&)> g_fileHook;
// Null when the window or its private part is null, so the toolkit dialog then opens with no
// parent widget.
QWidget* OwnerWidget(CWnd* w) {
    return w && w->d ? w->d->widget.data() : nullptr;
}
}  // namespace

void SetMessageBoxHook(MessageBoxHook hook) {
    g_msgHook = std::move(hook);
    g_requestHook = nullptr;
}

void SetMessageBoxRequestHook(std::function<int(const MessageBoxRequest&)> hook) {
    g_requestHook = std::move(hook);
    g_msgHook = nullptr;
}

namespace {
// The innermost modal loop running: the one highest in the program's stack.
CWnd* InnermostModal() {
    // Scanned from the back: the last matching entry is taken as the innermost, and only one with
    // a live handle that is visible and in a modal loop counts.
    const std::vector<CWnd*>& stack = TopLevelStack();
    for (auto it = stack.rbegin(); it != stack.rend(); ++it)
        if ((*it)->m_hWnd && (*it)->IsInModalLoop() && (*it)->IsWindowVisible()) return *it;
    return nullptr;
}
}  // namespace

// Order of choice: the named window's top-level parent if it is enabled or no modal loop runs;
// else the innermost modal window; else the active window's top-level parent; else null. Example:
// a main window disabled under a modal dialog yields the dialog, not the main window.
HWND MessageBoxOwner(HWND owner) {
    CWnd* modal = InnermostModal();
    if (CWnd* named = CWnd::FromHandle(owner); named && named->m_hWnd) {
        CWnd* top = named->GetTopLevelParent();
        // A window disabled under a modal dialog would have the box behind that dialog.
        if (top && top->m_hWnd && (top->IsWindowEnabled() || !modal)) return top->m_hWnd;
    }
    if (modal) return modal->m_hWnd;
    if (CWnd* active = CWnd::GetActiveWindow())
        if (CWnd* top = active->GetTopLevelParent(); top && top->m_hWnd) return top->m_hWnd;
    return nullptr;
}

int MessageBox(HWND owner, const char* text, const char* caption, UINT type) {
    // Null text or caption becomes an empty string, so hooks and the box always get valid strings.
    std::string t = text ? text : "", c = caption ? caption : "";
    // Both texts are noted before any hook answers, so scripted runs record them too.
    platform::NoteShownText(c);
    platform::NoteShownText(t);
    if (g_msgHook) return g_msgHook(t, c, type);
    CWnd* ownerWnd = CWnd::FromHandle(MessageBoxOwner(owner));
    // Topmost is read from the owner's extended style; with no owner the box is not made topmost.
    const bool topmost = ownerWnd && (ownerWnd->GetExStyle() & WS_EX_TOPMOST);
    if (g_requestHook) return g_requestHook({t, c, type, ownerWnd ? ownerWnd->m_hWnd : nullptr, topmost});
    QMessageBox box(OwnerWidget(ownerWnd));
    // Kept above a topmost owner (the order dialog), where the window system keeps topmost
    // windows above all others.
    if (topmost) box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.setWindowTitle(ToQ(c));
    box.setText(ToQ(t));
    // Only the icon bits are looked at; any other icon value leaves the box without an icon.
    switch (type & MB_ICONMASK) {
        case MB_ICONERROR:
            box.setIcon(QMessageBox::Critical);
            break;
        case MB_ICONQUESTION:
            box.setIcon(QMessageBox::Question);
            break;
        case MB_ICONWARNING:
            box.setIcon(QMessageBox::Warning);
            break;
        case MB_ICONINFORMATION:
            box.setIcon(QMessageBox::Information);
            break;
        default:
            break;
    }
    struct B {
        QMessageBox::StandardButton b;
        int id;
        const char* label;
    };
    std::vector<B> buttons;
    // Each button type maps to its buttons with their result ids; an unknown type falls back to a
    // single OK button.
    switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL:
            buttons = {{QMessageBox::Ok, IDOK, "确定"}, {QMessageBox::Cancel, IDCANCEL, "取消"}};
            break;
        case MB_ABORTRETRYIGNORE:
            buttons = {{QMessageBox::Abort, IDABORT, "中止"},
                       {QMessageBox::Retry, IDRETRY, "重试"},
                       {QMessageBox::Ignore, IDIGNORE, "忽略"}};
            break;
        case MB_YESNOCANCEL:
            buttons = {{QMessageBox::Yes, IDYES, "是"},
                       {QMessageBox::No, IDNO, "否"},
                       {QMessageBox::Cancel, IDCANCEL, "取消"}};
            break;
        case MB_YESNO:
            buttons = {{QMessageBox::Yes, IDYES, "是"}, {QMessageBox::No, IDNO, "否"}};
            break;
        case MB_RETRYCANCEL:
            buttons = {{QMessageBox::Retry, IDRETRY, "重试"},
                       {QMessageBox::Cancel, IDCANCEL, "取消"}};
            break;
        default:
            buttons = {{QMessageBox::Ok, IDOK, "确定"}};
            break;
    }
    QMessageBox::StandardButtons set;
    for (auto& b : buttons) set |= b.b;
    box.setStandardButtons(set);
    // Labels are set only after setStandardButtons, because button() returns null for a button
    // that is not in the set.
    for (auto& b : buttons) box.button(b.b)->setText(QString::fromUtf8(b.label));
    // The box takes the keyboard, window manager or not, as a dialog does: Return answers it.
    const int r = platform::RunToolkitDialog(box);
    // The toolkit's result is a StandardButton value; it is mapped back to the matching id here.
    for (auto& b : buttons)
        if (r == b.b) return b.id;
    // closed without a button: cancel when there is one, else the only answer
    for (auto& b : buttons)
        if (b.id == IDCANCEL) return IDCANCEL;
    // Example: an MB_OK box closed without a button gives IDOK; MB_YESNO has no cancel and two
    // buttons, so it gives IDCANCEL.
    return buttons.size() == 1 ? buttons[0].id : IDCANCEL;
}

// The owner is the main window when there is one; the caption is the application name, or empty
// with no application object.
int AfxMessageBox(const char* text, UINT type) {
    CWinApp* app = AfxGetApp();
    CWnd* main = AfxGetMainWnd();
    return MessageBox(main ? main->m_hWnd : nullptr, text, app ? app->m_pszAppName.c_str() : "",
                      type);
}

// The flags argument is not used; only the initial colour and parent are kept.
CColorDialog::CColorDialog(COLORREF initial, DWORD, CWnd* parent)
    : m_color(initial), m_parent(parent) {}
void CColorDialog::SetHook(std::function<bool(COLORREF&)> hook) {
    g_colorHook = std::move(hook);
}
LRESULT CColorDialog::DoModal() {
    if (g_colorHook) {
        // The hook edits a copy, so a cancelled hook leaves m_color as it was.
        COLORREF c = m_color;
        if (!g_colorHook(c)) return IDCANCEL;
        m_color = c;
        return IDOK;
    }
    QColorDialog dialog(ToQColor(m_color), OwnerWidget(m_parent));
    if (platform::RunToolkitDialog(dialog) != QDialog::Accepted) return IDCANCEL;
    const QColor c = dialog.selectedColor();
    // An invalid colour from an accepted dialog is treated as a cancel.
    if (!c.isValid()) return IDCANCEL;
    // Only red, green and blue are kept; the alpha of the chosen colour is dropped.
    m_color = RGB(c.red(), c.green(), c.blue());
    return IDOK;
}

// Null strings become empty; m_path holds the proposed name until DoModal returns IDOK, then the
// chosen path.
CFileDialog::CFileDialog(BOOL open, const char* defExt, const char* fileName, DWORD flags,
                         const char* filter, CWnd* parent)
    : m_open(open),
      m_defExt(defExt ? defExt : ""),
      m_path(fileName ? fileName : ""),
      m_filter(filter ? filter : ""),
      m_flags(flags),
      m_parent(parent) {}
void CFileDialog::SetHook(std::function<bool(BOOL, std::string&)> hook) {
    g_fileHook = std::move(hook);
}
// Both parts come from m_path, so before a successful DoModal they describe the proposed name.
std::string CFileDialog::GetFileName() const {
    return FromQ(QFileInfo(ToQ(m_path)).fileName());
}
std::string CFileDialog::GetFileExt() const {
    return FromQ(QFileInfo(ToQ(m_path)).suffix());
}
LRESULT CFileDialog::DoModal() {
    // Work on a copy: m_path changes only when DoModal returns IDOK.
    std::string path = m_path;
    if (g_fileHook) {
        if (!g_fileHook(m_open, path)) return IDCANCEL;
    } else {
        // "Name (*.a)|*.a|Other|*.b||" -> "Name (*.a);;Other (*.b)"
        QStringList parts = ToQ(m_filter).split(QLatin1Char('|'), Qt::SkipEmptyParts), filters;
        // Parts are read as name/pattern pairs; an odd leftover part is ignored.
        for (int i = 0; i + 1 < parts.size(); i += 2) {
            // Semicolon-separated patterns become space-separated, e.g. "*.a;*.b" becomes "*.a
            // *.b".
            QString pattern = QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '));
            // A name already holding '(' is used as is; otherwise the pattern is appended, e.g.
            // "Other" with "*.b" gives "Other (*.b)".
            filters << (parts[i].contains(QLatin1Char('(')) ? parts[i]
                                                            : parts[i] + " (" + pattern + ")");
        }
        QFileDialog dialog(OwnerWidget(m_parent), QString(), ToQ(path), filters.join(";;"));
        dialog.setAcceptMode(m_open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
        // An open dialog accepts only an existing file; a save dialog accepts any name.
        dialog.setFileMode(m_open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        if (platform::RunToolkitDialog(dialog) != QDialog::Accepted) return IDCANCEL;
        // value(0) is empty when nothing was selected, which the next line treats as a cancel.
        const QString chosen = dialog.selectedFiles().value(0);
        if (chosen.isEmpty()) return IDCANCEL;
        path = FromQ(chosen);
    }
    // The default extension is added only when saving and only when the path has no suffix, also
    // for a hook's path: "report" with "csv" gives "report.csv", "report.txt" stays as is.
    if (!m_open && !m_defExt.empty() && QFileInfo(ToQ(path)).suffix().isEmpty())
        path += "." + m_defExt;
    m_path = path;
    return IDOK;
}
