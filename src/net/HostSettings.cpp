/*
 * Holds the host and proxy dialogs' decisions apart from their windows. The free functions map
 * radio choices to proxy types, check typed ports, and write the chosen server or proxy to the
 * settings as groups. CHostListModel keeps the list, the selection, the add mode and the server
 * the dialog opened on. OpenOnServerInUse records that server, and StoreSelected compares the
 * selection with it before writing anything.
 */
#include "net/HostSettings.h"

#include <algorithm>

#include "foundation/Config.h"
#include "net/Subscriber.h"

uint16_t ProxyTypeForChoice(int radio, const std::string& user, const std::string& password,
                            uint16_t current) {
    // Both must be non-empty: radio 109 with user "a" and an empty password gives kProxySocks5,
    // not the authenticated type.
    const bool credentials = !user.empty() && !password.empty();
    switch (radio) {
        case kRadioSocks4: return kProxySocks4;
        case kRadioSocks5: return credentials ? kProxySocks5Auth : kProxySocks5;
        case kRadioHttp: return credentials ? kProxyHttpAuth : kProxyHttp;
        // Any other radio value returns `current` unchanged.
        default: return current;
    }
}

int RadioForProxyType(uint16_t type) {
    switch (type) {
        case kProxySocks4: return kRadioSocks4;
        case kProxySocks5:
        case kProxySocks5Auth: return kRadioSocks5;
        case kProxyHttp:
        case kProxyHttpAuth: return kRadioHttp;
        default: return 0;
    }
}

bool ParsePortText(std::string_view text, uint16_t& port, std::string& error) {
    uint32_t value = 0;
    // At most five digits keeps the value at or below 99999, so the uint32_t cannot overflow;
    // "65536" passes this test and is refused below.
    bool digits = !text.empty() && text.size() <= 5;
    for (char c : text) {
        if (c < '0' || c > '9') {
            digits = false;
            break;
        }
        value = value * 10 + uint32_t(c - '0');
    }
    // A value of 0, as in "0" or "00000", is refused; leading zeros are accepted, so "080" gives
    // 80.
    if (!digits || value < 1 || value > 65535) {
        error = "端口必须是1到65535之间的整数！";
        return false;
    }
    port = uint16_t(value);
    return true;
}

void StoreChosenHost(const stHostDesc& host) {
    // One server: its address never goes without its port.
    SetConfigGroup("server", {{"system", "host", "address", host.ip}, {"system", "host", "port", int(host.port)}});
}

void ApplyProxySettings(const ProxySettings& settings) {
    SetProxySettings(settings);
    // The editor confirmed with the proxy as the settings hold it changes nothing there: a
    // settings file the run could not read keeps its own proxy.
    if (settings != ReadProxySettingsFromConfig()) WriteProxySettingsToConfig(settings, true);
}

void RestoreProxySettings() {
    SetProxySettings(ReadProxySettingsFromConfig());
}

void TakeEditedHosts(CHostInfo& hosts, const std::vector<stHostDesc>& edited,
                     CSubscriber* client) {
    // m_hosts is replaced wholesale, but m_addresses only grows: addresses of removed hosts stay
    // in it.
    hosts.m_hosts = edited;
    for (const stHostDesc& host : edited) {
        // Entries with no ip or port 0 stay in m_hosts but never reach the address lists.
        if (host.ip.empty() || host.port == 0) continue;
        const HostAddress address{host.ip, host.port};
        if (std::find(hosts.m_addresses.begin(), hosts.m_addresses.end(), address) ==
            hosts.m_addresses.end())
            hosts.m_addresses.push_back(address);
        // The client is handed every valid edited address, including ones already in m_addresses.
        if (client) client->AddFailOverHost(address);
    }
}

CHostListModel::CHostListModel(std::vector<stHostDesc> hosts)
    : m_hosts(std::move(hosts)), m_nSelected(m_hosts.empty() ? -1 : 0) {}

void CHostListModel::OpenOnServerInUse() {
    const std::string ip = GetConfigString("system", "host", "address", "");
    const int port = GetConfigInt("system", "host", "port", 0);
    const auto inUse = std::find_if(m_hosts.begin(), m_hosts.end(),
                                    [&](const stHostDesc& h) { return h.ip == ip && int(h.port) == port; });
    // With hosts [A, B] and the settings naming B, the selection is 1; with no match it is 0.
    m_nSelected = m_hosts.empty() ? -1 : inUse == m_hosts.end() ? 0 : int(inUse - m_hosts.begin());
    // An empty list leaves m_bOpened false, so StoreSelected then has nothing to compare with.
    m_bOpened = m_nSelected >= 0;
    if (m_bOpened) {
        m_openedIp = m_hosts[size_t(m_nSelected)].ip;
        m_nOpenedPort = m_hosts[size_t(m_nSelected)].port;
    }
}

void CHostListModel::TakeEditedHosts(std::vector<stHostDesc> hosts) {
    m_hosts = std::move(hosts);
    // An empty list gives -1. The opened ip and port are left as they were.
    m_nSelected = int(m_hosts.size()) - 1;
    m_bAdding = false;
}

bool CHostListModel::Select(int row) {
    if (m_bAdding || row < 0 || row >= int(m_hosts.size())) return false;
    m_nSelected = row;
    return true;
}

std::vector<std::string> CHostListModel::RowTexts(const stHostDesc& host) {
    // The second and third cells are fixed texts, not taken from speed or load.
    return {host.name, "很快", "一般"};
}

std::string CHostListModel::OnAddLabel(const std::string& name, const std::string& address,
                                       const std::string& portText) {
    // The first click only enters add mode; the typed fields are not read.
    if (!m_bAdding) {
        m_bAdding = true;
        return {};
    }
    // Any empty field returns the message, and add mode stays on.
    if (name.empty() || address.empty() || portText.empty()) return kIncompleteText;
    stHostDesc host;
    std::string error;
    // A bad port returns the parser's message; nothing is added and add mode stays on.
    if (!ParsePortText(portText, host.port, error)) return error;
    host.name = name;
    host.ip = address;
    m_hosts.push_back(std::move(host));
    m_nSelected = int(m_hosts.size()) - 1;
    m_bAdding = false;
    return {};
}

bool CHostListModel::StoreSelected() const {
    // Covers -1 (nothing selected) as well as an index left beyond the list.
    if (m_nSelected < 0 || m_nSelected >= int(m_hosts.size())) return false;
    const stHostDesc& chosen = m_hosts[size_t(m_nSelected)];
    // Confirmed as it opened: the server in use stays, and nothing is written.
    if (m_bOpened && chosen.ip == m_openedIp && chosen.port == m_nOpenedPort) return false;
    StoreChosenHost(chosen);
    return true;
}
