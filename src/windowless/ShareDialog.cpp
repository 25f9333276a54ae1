/*
 * Builds the invitation link and runs the share dialog modally. ShowShareDialog makes the link
 * from an account and passes it to ShowShareLinkDialog. That function creates a CShareProductDlg
 * and calls ShowLink to load the skin, create and centre the window and put the link into the
 * "ShareLink" edit. It then brings the window forward, runs the modal loop and calls Finish. While
 * the loop runs, Notify handles clicks by control name and FilterMessage turns Escape into a
 * close.
 */
#include "windowless/ShareDialog.h"

#include <cstring>

#include "foundation/MyLog.h"
#include "platform/Services.h"

namespace WinlessUI {

const char* const kSharePromotionUrl = "https://www.tarrow-invest.com/activity/invite.html";

namespace {
// The framework's module: this program. Any stable address names it.
const int kProgramModule = 0;
}  // namespace

// The account is appended as written, without escaping. For example, "abc" gives the page followed
// by "?from=abc"; an empty account gives the bare page.
std::string MakeShareLink(const std::string& account) {
    std::string link = kSharePromotionUrl;
    if (!account.empty()) link += "?from=" + account;
    return link;
}

LRESULT CShareProductDlg::OnWmNcHitTest(UINT, WPARAM, LPARAM lParam, bool&) {
    static const char* const kClient[] = {"ButtonUI", "OptionUI", "SliderUI", "EditUI", "RichEditUI"};
    // The count passed must match the five class names in kClient.
    return HitTest(lParam, kClient, 5);
}

// Every notification is logged. Clicks on the three named buttons are handled here, and every
// message, handled or not, is still passed on to RouteNotification.
void CShareProductDlg::Notify(UINotify& msg) {
    CUIString sender = msg.pSender ? msg.pSender->GetName() : CUIString();
    GetAppLog().WriteLog("MSG Sender=%s,Type=%s", sender.GetData(), msg.sType.GetData());
    if (msg.sType == "click") {
        if (sender == "CloseButton") {
            PostClose(1);
        } else if (sender == "CopyLink") {
            if (m_pEdit) platform::SetClipboardText(m_pEdit->GetText().ToStd());
        } else if (sender == "OpenLink") {
            if (m_pEdit) {
                std::string link = m_pEdit->GetText().ToStd();
                // Opening drops everything from the first '?', so the browser gets the page
                // without the account parameter that the copied link keeps.
                std::size_t q = link.find('?');
                platform::ShellOpen(q == std::string::npos ? link : link.substr(0, q));
            }
        }
    }
    RouteNotification(msg);
}

LRESULT CShareProductDlg::FilterMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) {
    if (msg == WM_KEYDOWN && wParam == VK_ESCAPE) {
        PostClose(1);
        handled = true;
        return 0;
    }
    return WindowImplBase::FilterMessage(msg, wParam, lParam, handled);
}

// Returns 0 only when window creation fails. The skin file, module and archive are set before the
// window is created. If the skin has no "ShareLink" control, m_pEdit stays null and the link is
// not shown.
int CShareProductDlg::ShowLink(CWnd* owner, const char* link) {
    m_sSkinFile = "Skin/ShareProductDlg.xml";
    CUIPaintManager::SetModule(const_cast<int*>(&kProgramModule));
    RegisterSkinArchiveResource();
    CUIPaintManager::LoadSkinArchive(kSkinArchiveResourceId);
    // The skin builds a borderless window; the caption style goes at creation already.
    HWND hwnd = CreateNativeWindow(owner, "分享", WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_SYSMENU,
                                   0x100, 0, 0, 630, 540);
    if (hwnd == nullptr) return 0;
    SetClientSize(630, 540);
    m_pEdit = static_cast<CEditUI*>(m_pm.FindControlByName("ShareLink"));
    CentreOnOwner();
    if (m_pEdit) m_pEdit->SetText(link);
    m_bShown = true;
    return 1;
}

// Clears the skin file name and the shown flag once the modal loop has ended.
void CShareProductDlg::Finish() {
    m_sSkinFile.Empty();
    m_bShown = false;
}

int ShowShareDialog(CWnd* owner, const std::string& account) {
    return ShowShareLinkDialog(owner, MakeShareLink(account));
}

int ShowShareLinkDialog(CWnd* owner, const std::string& link) {
    CShareProductDlg dlg;
    if (!dlg.ShowLink(owner, link.c_str())) return 0;
    if (dlg.GetWnd()) dlg.GetWnd()->SetForegroundWindow();
    // The result is whatever the modal loop returns, passed to the caller unchanged.
    int result = (int)dlg.RunModalLoop();
    dlg.Finish();
    return result;
}

}  // namespace WinlessUI
