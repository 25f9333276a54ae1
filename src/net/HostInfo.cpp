/*
 * Reads and writes the local server list as XML. Load fills two parallel vectors, one with each
 * entry's full description and one with its (ip, port). Save and Bytes both build the document
 * through BuildHostList, so the file and the bytes always hold the same text for the same list.
 */
#include "net/HostInfo.h"

#include <tinyxml2.h>

#include "foundation/XmlAttr.h"
#include "foundation/XmlFile.h"

bool CHostInfo::Load(const std::string& path, XmlLoadReport* report, bool setAside) {
    tinyxml2::XMLDocument doc;
    const XmlLoadReport found = LoadXmlFileToRewrite(doc, path, setAside);
    // The report is copied out before the result is checked, so callers also learn what happened
    // when Load fails.
    if (report) *report = found;
    if (found.result != XmlLoadResult::Ok) return false;
    // The root element's name is never checked; only its first "HostList" child is read.
    const tinyxml2::XMLElement* list = doc.RootElement()->FirstChildElement("HostList");
    if (!list) return false;
    for (const tinyxml2::XMLElement* item = list->FirstChildElement("item"); item;
         item = item->NextSiblingElement("item")) {
        stHostDesc host;
        host.name = GetXmlAttrString(item, "name");
        host.ip = GetXmlAttrString(item, "ip");
        const int port = GetXmlAttrInt(item, "port");
        // A port outside 1..65535 is stored as 0; for example "70000" or "-1" gives 0.
        host.port = (port > 0 && port <= 65535) ? uint16_t(port) : 0;
        // Load appends and never clears, so a second Load adds its entries after those already
        // held, in both vectors.
        m_addresses.push_back({host.ip, host.port});
        m_hosts.push_back(std::move(host));
    }
    return true;
}

namespace {
// Writes a declaration, a "HostInfo" root and one "item" per host in vector order; speed and load
// are not written.
void BuildHostList(const std::vector<stHostDesc>& hosts, tinyxml2::XMLDocument& doc) {
    AddXmlDeclaration(doc);
    tinyxml2::XMLElement* root = doc.NewElement("HostInfo");
    doc.InsertEndChild(root);
    tinyxml2::XMLElement* list = root->InsertNewChildElement("HostList");
    for (const stHostDesc& host : hosts) {
        tinyxml2::XMLElement* item = list->InsertNewChildElement("item");
        SetXmlAttrString(item, "name", host.name);
        SetXmlAttrString(item, "ip", host.ip);
        SetXmlAttrInt(item, "port", host.port);
    }
}
}  // namespace

bool CHostInfo::Save(const std::string& path) const {
    tinyxml2::XMLDocument doc;
    BuildHostList(m_hosts, doc);
    return SaveXmlFile(doc, path);
}

std::string CHostInfo::Bytes() const {
    tinyxml2::XMLDocument doc;
    BuildHostList(m_hosts, doc);
    return XmlFileBytes(doc);
}
