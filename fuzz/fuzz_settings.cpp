// The settings file (appconfig.xml) and the server list (HostInfo.xml) read from arbitrary
// bytes, as a damaged or hand-edited file would give them: a file the loader accepts is
// written back as one it accepts again (a setting changed on the way is there after the
// next start), and the server list written back reads back to the same list.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzScratch.h"
#include "foundation/Config.h"
#include "foundation/XmlFile.h"
#include "net/HostInfo.h"

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

void Settings(const uint8_t* data, size_t size) {
    FuzzScratch& scratch = FuzzScratch::Get();
    const std::string path = scratch.Write("appconfig.xml", data, size);
    ResetConfig();
    if (!LoadConfig(path)) {
        // Reads give their defaults and writes do nothing while no file is loaded.
        if (GetConfigInt("system", "fuzz", "v", 7) != 7) Fail("a read without a file");
        SetConfigString("system", "fuzz", "v", "x", true);
        ResetConfig();
        return;
    }
    const std::string before = GetConfigString("system", "login", "user", "");
    const int port = GetConfigInt("proxy", "server", "port", -1);
    const std::string value = "值 <&\"'>\t\n";
    SetConfigString("system", "fuzz", "value", value, true);
    ResetConfig();
    if (!LoadConfig(path)) Fail("the settings file as saved does not load");
    if (GetConfigString("system", "fuzz", "value", "") != value) Fail("a saved setting was lost");
    if (GetConfigString("system", "login", "user", "") != AsParsedLineEnds(before))
        Fail("a setting changed");
    if (GetConfigInt("proxy", "server", "port", -1) != port) Fail("a number changed");
    ResetConfig();
}

void Hosts(const uint8_t* data, size_t size) {
    FuzzScratch& scratch = FuzzScratch::Get();
    const std::string path = scratch.Write("HostInfo.xml", data, size);
    CHostInfo first;
    if (!first.Load(path)) {
        if (!first.m_hosts.empty() || !first.m_addresses.empty()) Fail("hosts from a refused file");
        return;
    }
    if (first.m_hosts.size() != first.m_addresses.size()) Fail("hosts and addresses differ");
    // What the program writes at exit and reads at the next start: the first save may
    // drop what the file's encoding cannot hold; from then on the list stays the same.
    const std::string second = scratch.File("second.xml");
    if (!first.Save(second)) Fail("the server list could not be saved");
    CHostInfo again;
    if (!again.Load(second)) Fail("the saved server list does not load");
    if (again.m_hosts.size() != first.m_hosts.size()) Fail("hosts were lost");
    for (size_t i = 0; i < first.m_hosts.size(); ++i)
        if (again.m_hosts[i].port != first.m_hosts[i].port) Fail("a port changed");
    const std::string third = scratch.File("third.xml");
    if (!again.Save(third)) Fail("the server list could not be saved twice");
    CHostInfo last;
    if (!last.Load(third) || !(last.m_hosts == again.m_hosts)) Fail("the server list changed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Settings(data, size);
    Hosts(data, size);
    return 0;
}
