#include "drawtools/ToolFile.h"

#include <tinyxml2.h>

#include <cstdio>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string_view>

#include "drawtools/AssistLines.h"
#include "drawtools/ToolCatalogue.h"
#include "drawtools/ToolXml.h"
#include "drawtools/TriangleLines.h"
#include "foundation/AtomicFile.h"
#include "foundation/FileName.h"
#include "foundation/MyLog.h"
#include "foundation/TextCodec.h"
#include "foundation/WriteBehind.h"
#include "foundation/XmlAttr.h"
#include "foundation/XmlFile.h"

namespace {

constexpr const char* kRoot = "_Tarrow_DrawTool";
constexpr const char* kInfo = "ToolsInfo";
// The declaration this file writes; files that begin with it take the quick conversion.
constexpr std::string_view kOwnDeclaration = "<?xml version=\"1.0\" encoding=\"gb2312\"?>";

// A drawing file is almost all ASCII markup, which is the same in GBK and UTF-8: only the
// runs of other bytes (texts, pane names) go through the converter, not the whole file.
// A run ends at a character boundary (a GBK pair's second byte may lie in the ASCII
// range), so each is converted as the whole text would be.
void GbkToUtf8Runs(std::string_view text, std::string& out) {
    out.clear();
    out.reserve(text.size() + text.size() / 8);
    size_t i = 0;
    while (i < text.size()) {
        size_t ascii = i;
        while (ascii < text.size() && static_cast<unsigned char>(text[ascii]) < 0x80) ++ascii;
        out.append(text.data() + i, ascii - i);
        if (ascii == text.size()) break;
        size_t end = ascii;
        while (end < text.size() && static_cast<unsigned char>(text[end]) >= 0x80) {
            const auto lead = static_cast<unsigned char>(text[end]);
            if (lead >= 0x81 && lead <= 0xFE && end + 1 < text.size()) {
                const auto trail = static_cast<unsigned char>(text[end + 1]);
                if (trail >= 0x40 && trail <= 0xFE && trail != 0x7F) {
                    end += 2;
                    continue;
                }
            }
            ++end;
        }
        out += AnsiToUtf8(text.substr(ascii, end - ascii));
        i = end;
    }
}

// The file's bytes and their UTF-8 text, kept from one load of the thread to the next. A
// chart reloads its file at every change of security or period, and buffers of a file's
// size freed after each load make the allocator sweep up every small block freed since
// (the tools of the previous file) and the next load's many small allocations slow. A
// buffer grown by an unusually large file is given back.
struct LoadBuffers {
    std::string bytes, utf8;
    void Trim() {
        constexpr size_t kKeep = size_t(4) << 20;
        if (bytes.capacity() > kKeep) std::string().swap(bytes);
        if (utf8.capacity() > kKeep) std::string().swap(utf8);
    }
};

// The drawing file's text parsed into `doc`.
XmlLoadResult ParseOwnText(tinyxml2::XMLDocument& doc, const std::string& bytes, std::string& utf8) {
    if (std::string_view(bytes).substr(0, kOwnDeclaration.size()) != kOwnDeclaration)
        return ParseXmlText(doc, bytes);
    // Embedded NULs end the text, as for any converted file.
    GbkToUtf8Runs(std::string_view(bytes.data(), std::strlen(bytes.c_str())), utf8);
    if (doc.Parse(utf8.data(), utf8.size()) != tinyxml2::XML_SUCCESS) {
        doc.Clear();
        return XmlLoadResult::Damaged;
    }
    return XmlLoadResult::Ok;
}

// Unreadable with the system's error number in `readError` (a folder or a pipe of that
// name too); Missing for no file, not even a link that leads nowhere.
XmlLoadResult LoadOwnFile(tinyxml2::XMLDocument& doc, const std::string& path, int& readError) {
    thread_local LoadBuffers buffers;
    struct TrimAfter {
        LoadBuffers& b;
        ~TrimAfter() { b.Trim(); }
    } trim{buffers};
    std::string& bytes = buffers.bytes;
    readError = 0;
    // A version still on its way to the disk is the file's contents already.
    if (!GetWriteBehind().PendingBytes(path, bytes) && !ReadWholeFile(path, bytes, nullptr, &readError)) {
        if ((readError == ENOENT || readError == ENOTDIR) && LinkTarget(path).empty())
            return XmlLoadResult::Missing;
        return XmlLoadResult::Unreadable;
    }
    return ParseOwnText(doc, bytes, buffers.utf8);
}

// The tools of a parsed drawing file; false when it has no root and "ToolsInfo".
bool TakeTools(const tinyxml2::XMLDocument& doc, std::vector<std::shared_ptr<CRecRgnLines>>& tools,
               ToolFileInfo* info) {
    const tinyxml2::XMLElement* root = doc.FirstChildElement(kRoot);
    const tinyxml2::XMLElement* list = root ? root->FirstChildElement(kInfo) : nullptr;
    if (!list) return false;
    if (info) {
        info->station = GetXmlAttrInt(list, "Station");
        info->code = GetXmlAttrString(list, "Code");
        info->dataType = GetXmlAttrInt(list, "DataType");
        info->period = GetXmlAttrInt(list, "Period");
    }
    for (const tinyxml2::XMLElement* e = list->FirstChildElement("element"); e;
         e = e->NextSiblingElement("element")) {
        std::shared_ptr<CRecRgnLines> tool = MakeDrawTool(GetXmlAttrString(e, "Type"));
        if (!tool) continue;
        tool->loadFromXml(e);
        tools.push_back(std::move(tool));
    }
    return true;
}

// The tools of the file itself, and what became of it; a file that is not taken and may
// not be good (damaged, a folder, a pipe) goes aside. Nothing of the holds.
ToolFileLoad ReadOwnTools(const std::string& path, std::vector<std::shared_ptr<CRecRgnLines>>& tools,
                          ToolFileInfo* info, std::string* keptAside, int& readError) {
    tools.clear();
    tinyxml2::XMLDocument doc;
    const XmlLoadResult r = LoadOwnFile(doc, path, readError);
    if (r == XmlLoadResult::Missing) return ToolFileLoad::Missing;
    if (MayBeGoodFile(path, r, readError)) return ToolFileLoad::Held;
    if (r != XmlLoadResult::Ok || !TakeTools(doc, tools, info)) {
        tools.clear();
        const std::string aside = KeepAside(path);
        GetAppLog().WriteLog("%s %d damaged drawing file %s kept as %s (%d)", "LoadToolFile", 1,
                             path.c_str(), aside.c_str(), readError);
        if (keptAside) *keptAside = aside;
        return ToolFileLoad::Damaged;
    }
    return ToolFileLoad::Ok;
}

// The files that could not be read (held: never written while they are), and the drawings
// of this run that wait for them, as the file's text (empty: none). Once a file is read
// again it is no longer held, but what waited for it stays until a save or a load takes it.
// Loads run on the store worker, saves on the UI thread.
struct HeldToolFile {
    bool held = true;
    int readError = 0;
    std::string waiting;
    // What waits is the whole file as a chart that had read it would have saved it (its save
    // refused while another chart's load held the file), not drawings over it: it takes the
    // file's place instead of joining its tools.
    bool whole = false;
};
std::mutex g_heldLock;
std::map<std::string, HeldToolFile>& HeldFiles() {
    static std::map<std::string, HeldToolFile> files;
    return files;
}

// `path` held (or no longer, `held` false) with why it could not be read. `taken` (when
// given) receives what waited for the file: a copy while it is held; otherwise all of it,
// and the file is forgotten.
void NoteHold(const std::string& path, bool held, int readError, HeldToolFile* taken = nullptr) {
    std::lock_guard lock(g_heldLock);
    auto it = HeldFiles().find(path);
    if (!held) {
        if (it == HeldFiles().end()) return;
        it->second.held = false;
        if (taken) *taken = std::move(it->second);
        if (taken || it->second.waiting.empty()) HeldFiles().erase(it);
        return;
    }
    if (it == HeldFiles().end()) {
        GetAppLog().WriteLog("%s %d drawing file %s cannot be read (%d): held, not written", "LoadToolFile", 1,
                             path.c_str(), readError);
        it = HeldFiles().emplace(path, HeldToolFile{}).first;
    }
    it->second.held = true;
    it->second.readError = readError;
    if (taken) *taken = it->second;
}

// Keeps the text (moved from) to wait for the file when it is held; false, and what waited
// dropped (the caller's text has it), when it is not.
bool KeepWhileHeld(const std::string& path, std::string& text, bool whole) {
    std::lock_guard lock(g_heldLock);
    auto it = HeldFiles().find(path);
    if (it == HeldFiles().end()) return false;
    if (!it->second.held) {
        HeldFiles().erase(it);
        return false;
    }
    it->second.waiting = std::move(text);
    it->second.whole = whole;
    return true;
}

}  // namespace

std::string ToolFileName(int market, const std::string& code, int dataType, int period) {
    std::string why;
    std::string name = MakeFileName("%d_%s_%d.xml", {market, code, dataType * 1000 + period}, &why);
    if (name.empty())
        GetAppLog().WriteLog("%s %d no drawing file for security %d: %s", "ToolFileName", 1, market,
                             why.c_str());
    return name;
}

ToolFileLoad LoadToolFile(const std::string& path, std::vector<std::shared_ptr<CRecRgnLines>>& tools,
                          ToolFileInfo* info, std::string* keptAside, int* readError) {
    int err = 0;
    const ToolFileLoad r = ReadOwnTools(path, tools, info, keptAside, err);
    if (readError) *readError = err;
    // The drawings that waited for the file: shown again while it is held; once it is read,
    // after the file's own and written with them.
    HeldToolFile waited;
    NoteHold(path, r == ToolFileLoad::Held, err, &waited);
    if (waited.waiting.empty()) return r;
    tinyxml2::XMLDocument doc;
    std::string utf8;
    std::vector<std::shared_ptr<CRecRgnLines>> drawn;
    ToolFileInfo drawnInfo;
    if (ParseOwnText(doc, waited.waiting, utf8) != XmlLoadResult::Ok || !TakeTools(doc, drawn, &drawnInfo)) return r;
    const bool whole = waited.whole;
    if (whole) tools.clear();
    if (info && whole) *info = drawnInfo;
    tools.insert(tools.end(), drawn.begin(), drawn.end());
    if (r != ToolFileLoad::Held) {
        GetAppLog().WriteLog("%s %d drawing file %s read again: %zu drawings that waited for it %s", "LoadToolFile",
                             1, path.c_str(), drawn.size(), whole ? "take its place" : "join its own");
        GetWriteBehind().Write(path, ToolFileText(drawnInfo, tools));
    }
    return r;
}

ToolFileLoad ReadHeldToolFileAgain(const std::string& path, std::vector<std::shared_ptr<CRecRgnLines>>& tools,
                                   int* readError) {
    int err = 0;
    const ToolFileLoad r = ReadOwnTools(path, tools, nullptr, nullptr, err);
    if (readError) *readError = err;
    NoteHold(path, r == ToolFileLoad::Held, err);
    return r;
}

bool IsToolFileHeld(const std::string& path, int* readError) {
    std::lock_guard lock(g_heldLock);
    auto it = HeldFiles().find(path);
    const bool held = it != HeldFiles().end() && it->second.held;
    if (readError) *readError = held ? it->second.readError : 0;
    return held;
}

bool KeepToolsForHeldFile(const std::string& path, const ToolFileInfo& info,
                          const std::vector<std::shared_ptr<CRecRgnLines>>& tools) {
    // (not made while the lock is held: a long list takes a while)
    if (!IsToolFileHeld(path)) return false;
    std::string text = ToolFileText(info, tools);
    return KeepWhileHeld(path, text, false);
}

std::string ToolFileText(const ToolFileInfo& info, const std::vector<std::shared_ptr<CRecRgnLines>>& tools) {
    std::string out;
    out.reserve(256 + tools.size() * 400);
    out += kOwnDeclaration;
    ToolTextWriter text(out);
    text.Open(kRoot, 0);
    text.Open(kInfo, 1);
    ToolXmlOut list(&text, 1);
    list.Int("Station", info.station);
    list.Text("Code", info.code);
    list.Int("DataType", info.dataType);
    list.Int("Period", info.period);
    for (const auto& tool : tools) {
        // The pan tool lives only while it is dragged.
        if (!tool || dynamic_cast<const CHorizontalMoveAssistor*>(tool.get())) continue;
        ToolXmlOut e = list.Child("element");
        e.Text("Type", tool->GetTypeName());
        tool->saveToXml(e);
    }
    text.CloseTo(0);
    return out;
}

bool SaveToolFile(const std::string& path, const ToolFileInfo& info,
                  const std::vector<std::shared_ptr<CRecRgnLines>>& tools, std::string* error) {
    std::string text = ToolFileText(info, tools);
    if (KeepWhileHeld(path, text, true)) {
        if (error) *error = "the file could not be read and is held";
        return false;
    }
    return WriteFileAtomic(path, text, error);
}

bool SaveToolFileBehind(const std::string& path, const ToolFileInfo& info,
                        const std::vector<std::shared_ptr<CRecRgnLines>>& tools) {
    std::string text = ToolFileText(info, tools);
    if (KeepWhileHeld(path, text, true)) return false;
    GetWriteBehind().Write(path, std::move(text));
    return true;
}
