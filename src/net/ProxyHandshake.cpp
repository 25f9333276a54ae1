/*
 * Builds and parses the byte exchanges of each proxy kind. FirstRequest yields the opening
 * message; then Feed is given whatever the proxy has sent and dispatches on the configured type to
 * a per-protocol parser that says to wait, send a follow-up, succeed or fail. SOCKS5 is the only
 * kind with several rounds, and m_bAuthSent and m_bConnectSent record which of its replies comes
 * next. The settings that connects use live in one mutex-guarded global that is copied in and out
 * whole, so a reader never sees a half-written set.
 */
#include "net/ProxyHandshake.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "foundation/Base64.h"
#include "foundation/Config.h"

namespace {
std::mutex g_settingsMutex;
ProxySettings g_settings;

// The high byte goes first, the network order SOCKS uses: port 7709 (0x1E1D) becomes 1E 1D.
void PutPort(std::vector<uint8_t>& out, uint16_t port) {
    out.push_back(uint8_t(port >> 8));
    out.push_back(uint8_t(port));
}

// The four bytes are copied as they lie in memory; the value is already in network order, so no
// swap is done.
void PutAddress(std::vector<uint8_t>& out, uint32_t networkOrder) {
    const auto* p = reinterpret_cast<const uint8_t*>(&networkOrder);
    out.insert(out.end(), p, p + 4);
}
}  // namespace

ProxySettings GetProxySettings() {
    std::lock_guard lock(g_settingsMutex);
    return g_settings;
}

void SetProxySettings(const ProxySettings& settings) {
    std::lock_guard lock(g_settingsMutex);
    g_settings = settings;
}

ProxySettings ReadProxySettingsFromConfig() {
    ProxySettings s;
    // Missing keys take the defaults, a SOCKS5 type and port 0, and port 0 keeps the proxy off.
    int type = GetConfigInt("system", "Socket", "ProxyType", kProxySocks5);
    int port = GetConfigInt("system", "Socket", "ProxyPort", 0);
    s.m_strAddress = GetConfigString("system", "Socket", "ProxyAddress", "");
    s.m_strUser = GetConfigString("system", "Socket", "ProxyName", "");
    s.m_strPassword = GetConfigString("system", "Socket", "ProxyPassword", "");
    // Types outside 100..105 are shown as SOCKS5 but disable the proxy: ProxyType 7 with UseProxy
    // 1 gives m_bUseProxy false.
    bool known = type >= kProxySocks4 && type <= kProxyHttpAuth;
    s.m_nType = known ? uint16_t(type) : uint16_t(kProxySocks5);
    // A port of 0, below 0 or above 65535 (for example 70000) is stored as 0, which also leaves
    // the proxy off.
    s.m_nPort = port > 0 && port <= 65535 ? uint16_t(port) : 0;
    s.m_bUseProxy = GetConfigInt("system", "Socket", "UseProxy", 0) != 0 && known && s.m_nPort != 0;
    return s;
}

void WriteProxySettingsToConfig(const ProxySettings& s, bool save) {
    // One proxy: its address, port, account and kind are never mixed with another's.
    SetConfigGroup("proxy",
                   {{"system", "Socket", "UseProxy", s.m_bUseProxy ? 1 : 0},
                    {"system", "Socket", "ProxyAddress", s.m_strAddress},
                    {"system", "Socket", "ProxyPort", int(s.m_nPort)},
                    {"system", "Socket", "ProxyName", s.m_strUser},
                    {"system", "Socket", "ProxyPassword", s.m_strPassword},
                    {"system", "Socket", "ProxyType", int(s.m_nType)}},
                   save);
}

CProxyHandshake::CProxyHandshake(const ProxySettings& settings, ProxyTarget target)
    : m_settings(settings), m_target(std::move(target)) {}

bool CProxyHandshake::FirstRequest(std::vector<uint8_t>& out, std::string& error) {
    out.clear();
    switch (m_settings.m_nType) {
        case kProxySocks4:
        case kProxySocks4A:
            // Only SOCKS4A can send a host name in place of an address; plain SOCKS4 carries only
            // the address.
            if (m_target.m_nAddress == 0 && m_settings.m_nType == kProxySocks4) {
                error = "SOCKS4 needs the server's IPv4 address";
                return false;
            }
            // Version 4 and command 1 (connect), then the port, then either the address with an
            // empty NUL-ended user id or the SOCKS4A name form.
            out = {0x04, 0x01};
            PutPort(out, m_target.m_nPort);
            if (m_target.m_nAddress != 0) {
                PutAddress(out, m_target.m_nAddress);
                out.push_back(0x00);
            } else {
                if (m_target.m_strName.empty() || m_target.m_strName.size() > kMaxFieldLength) {
                    error = "server name does not fit a SOCKS4A request";
                    return false;
                }
                out.insert(out.end(), {0x00, 0x00, 0x00, 0x01, 0x00});
                out.insert(out.end(), m_target.m_strName.begin(), m_target.m_strName.end());
                out.push_back(0x00);
            }
            return true;
        case kProxySocks5:
            out = {0x05, 0x01, 0x00};
            return true;
        case kProxySocks5Auth:
            // Checked here because the authentication message written later stores each length in
            // a single byte.
            if (m_settings.m_strUser.size() > kMaxFieldLength ||
                m_settings.m_strPassword.size() > kMaxFieldLength) {
                error = "proxy user name or password longer than 255 bytes";
                return false;
            }
            // Offers two methods, 02 (user name and password) and 00 (none), so the proxy may
            // choose either.
            out = {0x05, 0x02, 0x02, 0x00};
            return true;
        case kProxyHttp:
        case kProxyHttpAuth: {
            // For a target named hq on port 7709 this gives "CONNECT hq:7709 HTTP/1.1" and "Host:
            // hq:7709"; the name text is used even when an address resolved.
            std::string text = "CONNECT " + m_target.m_strName + ":" +
                               std::to_string(m_target.m_nPort) +
                               " HTTP/1.1\r\nHost: " + m_target.m_strName + ":" +
                               std::to_string(m_target.m_nPort) + "\r\n";
            if (m_settings.m_nType == kProxyHttpAuth)
                text += "Proxy-Authorization: Basic " +
                        Base64EncodeString(m_settings.m_strUser + ":" + m_settings.m_strPassword) +
                        "\r\n";
            text += "\r\n";
            out.assign(text.begin(), text.end());
            return true;
        }
        default:
            error = "unknown proxy type " + std::to_string(m_settings.m_nType);
            return false;
    }
}

CProxyHandshake::Step CProxyHandshake::Feed(const uint8_t* data, size_t length, size_t& consumed,
                                            std::vector<uint8_t>& out) {
    // Reset on every call, so a parser that returns early with kWait leaves nothing behind from an
    // earlier call.
    consumed = 0;
    out.clear();
    switch (m_settings.m_nType) {
        case kProxySocks4:
        case kProxySocks4A:
            return FeedSocks4(data, length, consumed);
        case kProxySocks5:
        case kProxySocks5Auth:
            return FeedSocks5(data, length, consumed, out);
        case kProxyHttp:
        case kProxyHttpAuth:
            return FeedHttp(data, length, consumed);
        default:
            m_strError = "unknown proxy type";
            return Step::kFail;
    }
}

CProxyHandshake::Step CProxyHandshake::FeedSocks4(const uint8_t* data, size_t length,
                                                  size_t& consumed) {
    // The SOCKS4 reply is always 8 bytes: a version byte, the status, the port and the address.
    // Only status 0x5A grants the request.
    if (length < 8) return Step::kWait;
    consumed = 8;
    if (data[1] == 0x5A) return Step::kReady;
    m_strError = "SOCKS4 proxy refused the request (code " + std::to_string(data[1]) + ")";
    return Step::kFail;
}

bool CProxyHandshake::Socks5ConnectRequest(std::vector<uint8_t>& out) {
    out = {0x05, 0x01, 0x00};
    if (m_target.m_nAddress != 0) {
        out.push_back(0x01);
        PutAddress(out, m_target.m_nAddress);
    } else {
        if (m_target.m_strName.size() > kMaxFieldLength) {
            m_strError = "server name longer than 255 bytes";
            return false;
        }
        out.push_back(0x03);
        out.push_back(uint8_t(m_target.m_strName.size()));
        out.insert(out.end(), m_target.m_strName.begin(), m_target.m_strName.end());
    }
    PutPort(out, m_target.m_nPort);
    m_bConnectSent = true;
    return true;
}

CProxyHandshake::Step CProxyHandshake::FeedSocks5(const uint8_t* data, size_t length,
                                                  size_t& consumed, std::vector<uint8_t>& out) {
    if (length < 2) return Step::kWait;
    // After the connect request, the reply's length depends on the address type in byte 3: 01
    // (IPv4) gives 10 bytes, 04 (IPv6) 22, and 03 a name of data[4] bytes, so a 9-byte name gives
    // 4+1+9+2 = 16.
    if (m_bConnectSent) {
        // 05 status 00 type address port; the address part's size depends on its type.
        if (data[0] != 0x05) {
            m_strError = "malformed SOCKS5 connect reply";
            return Step::kFail;
        }
        if (data[1] != 0x00) {
            consumed = length;
            m_strError = "SOCKS5 proxy refused the connect (code " + std::to_string(data[1]) + ")";
            return Step::kFail;
        }
        // Five bytes are needed before data[4], the name length, can be read.
        if (length < 5) return Step::kWait;
        size_t total = 0;
        switch (data[3]) {
            case 0x01:
                total = 4 + 4 + 2;
                break;
            case 0x04:
                total = 4 + 16 + 2;
                break;
            case 0x03:
                total = 4 + 1 + size_t(data[4]) + 2;
                break;
            default:
                m_strError = "malformed SOCKS5 connect reply";
                return Step::kFail;
        }
        if (length < total) return Step::kWait;
        consumed = total;
        return Step::kReady;
    }
    // The answer to the user name and password message is exactly two bytes: version 01 and the
    // status.
    if (m_bAuthSent) {
        // RFC 1929 status: 01 00 is success.
        consumed = 2;
        if (data[0] == 0x01 && data[1] == 0x00)
            return Socks5ConnectRequest(out) ? Step::kSend : Step::kFail;
        m_strError = "SOCKS5 proxy refused the user name or password";
        return Step::kFail;
    }
    // The method-selection reply is two bytes: version 05 and the chosen method.
    consumed = 2;
    if (data[0] != 0x05) {
        m_strError = "not a SOCKS5 proxy";
        return Step::kFail;
    }
    if (data[1] == 0x00) return Socks5ConnectRequest(out) ? Step::kSend : Step::kFail;
    // Method 02 is taken only when the settings offered it; a plain SOCKS5 greeting offers 00
    // alone.
    if (data[1] == 0x02 && m_settings.m_nType == kProxySocks5Auth) {
        const std::string& user = m_settings.m_strUser;
        const std::string& password = m_settings.m_strPassword;
        // Version 01, the user length and bytes, then the password length and bytes; FirstRequest
        // has already checked that both lengths fit a byte.
        out = {0x01, uint8_t(user.size())};
        out.insert(out.end(), user.begin(), user.end());
        out.push_back(uint8_t(password.size()));
        out.insert(out.end(), password.begin(), password.end());
        m_bAuthSent = true;
        return Step::kSend;
    }
    m_strError = "SOCKS5 proxy accepts none of the offered methods";
    return Step::kFail;
}

CProxyHandshake::Step CProxyHandshake::FeedHttp(const uint8_t* data, size_t length,
                                                size_t& consumed) {
    // The whole buffer is searched for the blank line on each call, so a head split across reads
    // is found once it is complete.
    std::string_view text(reinterpret_cast<const char*>(data), length);
    size_t end = text.find("\r\n\r\n");
    if (end == std::string_view::npos) {
        // Gives up when more than 16 KiB has arrived without the end of the head.
        if (length > kMaxHttpHead) {
            m_strError = "HTTP proxy answer too long";
            return Step::kFail;
        }
        return Step::kWait;
    }
    // Only the head is consumed; any bytes after the blank line belong to the server.
    consumed = end + 4;
    // Status line "HTTP/1.x 200 <any phrase>".
    std::string_view line = text.substr(0, text.find("\r\n"));
    size_t space = line.find(' ');
    // Status 200 must be a whole word: "HTTP/1.1 200 Connection established" and "HTTP/1.0 200"
    // pass, while "HTTP/1.1 2000 x" and "HTTP/1.1 201" fail.
    if (line.substr(0, 5) == "HTTP/" && space != std::string_view::npos &&
        line.substr(space + 1, 3) == "200" && (line.size() == space + 4 || line[space + 4] == ' '))
        return Step::kReady;
    m_strError = "HTTP proxy refused: " + std::string(line);
    return Step::kFail;
}
