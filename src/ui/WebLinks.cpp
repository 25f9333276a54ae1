/*
 * Reads the shell's web addresses from configuration, falling back to built-in defaults. It builds
 * the invitation link with the account name as a percent-encoded query value. It opens a page in
 * the browser, or explains in a message box why there is none to open.
 */
#include "ui/WebLinks.h"

#include <cstdio>

#include "foundation/Config.h"
#include "platform/CommonDialogs.h"
#include "platform/Services.h"

namespace {
constexpr const char* kHome = "https://tarrow.example/";
constexpr const char* kHelp = "https://tarrow.example/help";
constexpr const char* kInvite = "https://tarrow.example/invite";

// Keeps the RFC 3986 unreserved characters and writes every other byte as %XX, including each byte
// of a multi-byte UTF-8 character. For example, a space becomes %20.
std::string PercentEncode(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
            c == '-' || c == '_' || c == '.' || c == '~') {
            out += char(c);
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}
}  // namespace

std::string GetHomePageUrl() {
    return GetConfigString("system", "web", "home", kHome);
}

std::string GetHelpPageUrl() {
    return GetConfigString("system", "web", "help", kHelp);
}

std::string GetInviteLink(const std::string& accountName) {
    std::string link = GetConfigString("system", "web", "invite", kInvite);
    // An empty configured link stays empty, so callers can report it as unset instead of opening a
    // bare query.
    if (!link.empty() && !accountName.empty()) link += "?from=" + PercentEncode(accountName);
    return link;
}

std::string NoWebPageText(const std::string& linkName) {
    return "“" + linkName + "”没有可打开的网页：本机未设置它的网址（appconfig.xml 中 system/web 一项）。";
}

bool OpenWebPage(const std::string& url, const std::string& linkName, HWND owner) {
    // The message box is modal and owned by owner, which may be null.
    if (url.empty()) {
        ::MessageBox(owner, NoWebPageText(linkName).c_str(), "提示", MB_OK | MB_ICONINFORMATION);
        return false;
    }
    // ShellOpen's BOOL result is turned into a bool.
    return platform::ShellOpen(url) != FALSE;
}
