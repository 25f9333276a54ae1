#include "net/LoginConfig.h"

#include <cstdlib>
#include <optional>

#include "foundation/AtomicFile.h"
#include "foundation/Base64.h"
#include "foundation/Config.h"
#include "foundation/IniText.h"
#include "net/LoginSession.h"

namespace {
constexpr const char* kDefaultSource = "9@tqrmbe@pc@guanwang";
constexpr const char* kDefaultAccountHost = "https://tarrow.example";
constexpr size_t kSourceBuffer = 512;
}  // namespace

std::string DecodeStoredText(const std::string& base64Text) {
    if (base64Text.empty()) return {};
    size_t length = 0;
    unsigned char* bytes = Base64Decode(base64Text.size(), base64Text.c_str(), &length);
    if (!bytes) return {};
    std::string text(reinterpret_cast<const char*>(bytes), length);
    std::free(bytes);
    return text;
}

LoginDialogValues LoadLoginDialogValues() {
    LoginDialogValues values;
    values.user = DecodeStoredText(GetConfigString("system", "host", "username", ""));
    values.remember = GetConfigInt("system", "host", "rempwd", 0);
    if (values.remember != 0) {
        values.password = DecodeStoredText(GetConfigString("system", "host", "userpwd", ""));
        if (!values.password.empty()) SetLoginPassword(Base64EncodeString(values.password), values.user);
    }
    return values;
}

void StoreLogin(const std::string& user, const std::string& password, int remember) {
    // An empty box keeps the password this account was last given (the remembered one the
    // box was filled with, or the one typed at an earlier login of the run); another
    // account's is not this one's: for it the empty box is an empty password.
    if (!password.empty())
        SetLoginPassword(Base64EncodeString(password), user);
    else if (GetLoginValues().m_strPasswordUser != user)
        SetLoginPassword(std::string(), user);
    SetGuestLogin(false);
    // One account with its own remember state and password, never another's: the three go
    // into the file together. Not remembering means not keeping: an earlier password leaves
    // the file too.
    SetConfigGroup("login", {{"system", "host", "username", user.empty() ? std::string() : Base64EncodeString(user)},
                             {"system", "host", "rempwd", remember},
                             {"system", "host", "userpwd",
                              remember != 0 ? GetLoginValues().m_strPasswordText : std::string()}});
}

void ChooseGuestLogin() {
    SetGuestLogin(true);
}

std::string ReadRegistrationSource(const std::string& iniPath) {
    std::string bytes;
    if (!ReadWholeFile(iniPath, bytes)) return kDefaultSource;  // (never waits on a pipe)
    std::optional<std::string> value = IniValue(bytes, "SOFT", "REG_SRC");
    if (!value) return kDefaultSource;
    if (value->size() > kSourceBuffer - 1) value->resize(kSourceBuffer - 1);
    return *value;
}

std::string GetAccountWebHost() {
    std::string host = GetConfigString("system", "web", "account", kDefaultAccountHost);
    if (host.empty()) host = kDefaultAccountHost;
    while (!host.empty() && host.back() == '/') host.pop_back();
    return host;
}

std::string MakeRegisterUrl(const std::string& webHost, const std::string& source) {
    return webHost + "/account/toRegisterPage.do?reg_source=" + source;
}

std::string MakeRecoverPasswordUrl(const std::string& webHost) {
    return webHost + "/account/toForgetPswd.do";
}
