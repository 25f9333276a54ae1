#include "foundation/XmlFile.h"

#include <sys/stat.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <utility>
#include <string_view>
#include <vector>

#include "foundation/AtomicFile.h"
#include "foundation/TextCodec.h"

namespace {

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool IsGbkName(const std::string& encoding) {
    return encoding == "gb2312" || encoding == "gbk" || encoding == "gb18030" ||
           encoding == "cp936" || encoding == "x-gbk";
}

// Encoding named in a declaration text such as `xml version="1.0" encoding="gb2312"`.
std::string EncodingIn(std::string_view decl) {
    size_t pos = decl.find("encoding");
    if (pos == std::string_view::npos) return {};
    pos = decl.find_first_of("\"'", pos);
    if (pos == std::string_view::npos) return {};
    char quote = decl[pos];
    size_t end = decl.find(quote, pos + 1);
    if (end == std::string_view::npos) return {};
    return Lower(std::string(decl.substr(pos + 1, end - pos - 1)));
}

std::string FileDeclaredEncoding(const std::string& bytes) {
    std::string_view text(bytes);
    if (text.substr(0, 3) == "\xEF\xBB\xBF") return "utf-8";
    size_t start = text.find("<?xml");
    if (start == std::string_view::npos || start > 16) return {};
    size_t end = text.find("?>", start);
    if (end == std::string_view::npos) return {};
    return EncodingIn(text.substr(start, end - start));
}

// True when GBK holds the name: written out and read back it is the same name. XML has no
// escape for a name, so a character GBK lacks cannot be written in a GBK file at all.
bool GbkHoldsName(const char* name) {
    std::string_view text(name ? name : "");
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return true;
    return AnsiToUtf8(Utf8ToAnsi(text)) == text;
}

// The first element or attribute name of the document that GBK does not hold; null when none.
const char* NameGbkLacks(const tinyxml2::XMLDocument& doc) {
    std::vector<const tinyxml2::XMLElement*> pending;
    for (const tinyxml2::XMLElement* e = doc.FirstChildElement(); e; e = e->NextSiblingElement())
        pending.push_back(e);
    while (!pending.empty()) {
        const tinyxml2::XMLElement* e = pending.back();
        pending.pop_back();
        if (!GbkHoldsName(e->Name())) return e->Name();
        for (const tinyxml2::XMLAttribute* a = e->FirstAttribute(); a; a = a->Next())
            if (!GbkHoldsName(a->Name())) return a->Name();
        for (const tinyxml2::XMLElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement())
            pending.push_back(c);
    }
    return nullptr;
}

// A GBK file whose markup has bytes that are no GBK character parses (the parser takes any
// byte above 0x7F in a name), and the names carry replacement marks that cannot be written
// back. Nothing of the program is named so; such elements (with what they hold) and
// attributes are dropped, as the file's damage.
void DropNamesGbkLacks(tinyxml2::XMLDocument& doc) {
    std::vector<tinyxml2::XMLNode*> pending{&doc};
    while (!pending.empty()) {
        tinyxml2::XMLNode* node = pending.back();
        pending.pop_back();
        for (tinyxml2::XMLElement* e = node->FirstChildElement(); e;) {
            tinyxml2::XMLElement* next = e->NextSiblingElement();
            if (!GbkHoldsName(e->Name())) {
                node->DeleteChild(e);
            } else {
                std::vector<std::string> lacking;
                for (const tinyxml2::XMLAttribute* a = e->FirstAttribute(); a; a = a->Next())
                    if (!GbkHoldsName(a->Name())) lacking.emplace_back(a->Name());
                for (const std::string& name : lacking) e->DeleteAttribute(name.c_str());
                pending.push_back(e);
            }
            e = next;
        }
    }
}

// True when the '&' at `at` starts one of the five named entities as the parser knows them.
bool StartsNamedEntity(std::string_view text, size_t at) {
    for (std::string_view name : {"quot;", "amp;", "apos;", "lt;", "gt;"})
        if (text.substr(at + 1, name.size()) == name) return true;
    return false;
}

// The parser takes a bare '&' (no entity behind it) in a value or text as itself, but once
// a reference earlier in the same value has shortened it in place, it skips the '&' without
// copying it and leaves a stale byte of the value in its place: "a&#9;b&c" reads as
// "a\tb9c". So such an '&' is written as "&amp;" first, wherever the parser replaces
// references (attribute values in quotes, text between elements); comments, CDATA sections,
// processing instructions and declarations keep theirs. Returns false when there was none.
bool EscapeBareAmpersands(std::string_view text, std::string& out) {
    auto bare = [&](size_t i) {
        return text[i] == '&' && (i + 1 >= text.size() || text[i + 1] != '#') && !StartsNamedEntity(text, i);
    };
    out.clear();
    bool any = false;
    size_t copied = 0;
    auto escape = [&](size_t i) {
        out.append(text.substr(copied, i + 1 - copied));
        out += "amp;";
        copied = i + 1;
        any = true;
    };
    auto skipPast = [&](size_t from, std::string_view end) {
        size_t at = text.find(end, from);
        return at == std::string_view::npos ? text.size() : at + end.size();
    };
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '<') {
            std::string_view rest = text.substr(i);
            if (rest.substr(0, 4) == "<!--") {
                i = skipPast(i + 4, "-->");
            } else if (rest.substr(0, 9) == "<![CDATA[") {
                i = skipPast(i + 9, "]]>");
            } else if (rest.substr(0, 2) == "<?") {
                i = skipPast(i + 2, "?>");
            } else if (rest.substr(0, 2) == "<!") {
                i = skipPast(i + 2, ">");
            } else {
                // A tag: only its quoted values have references.
                for (++i; i < text.size() && text[i] != '>';) {
                    char quote = text[i];
                    if (quote != '"' && quote != '\'') {
                        ++i;
                        continue;
                    }
                    for (++i; i < text.size() && text[i] != quote; ++i)
                        if (bare(i)) escape(i);
                    if (i < text.size()) ++i;
                }
                if (i < text.size()) ++i;
            }
            continue;
        }
        if (bare(i)) escape(i);
        ++i;
    }
    if (any) out.append(text.substr(copied));
    return any;
}

}  // namespace

XmlLoadResult ParseXmlText(tinyxml2::XMLDocument& doc, const std::string& bytes,
                           std::string* error) {
    doc.Clear();
    std::string encoding = FileDeclaredEncoding(bytes);
    bool gbk = IsGbkName(encoding) || (encoding.empty() && !IsValidUtf8(bytes));
    std::string utf8 = gbk ? AnsiToUtf8(bytes) : std::string();
    std::string escaped;
    const std::string& converted = gbk ? utf8 : bytes;
    // (A document that keeps references as written keeps a bare '&' as written too.)
    const std::string& text = doc.ProcessEntities() && converted.find('&') != std::string::npos &&
                                      EscapeBareAmpersands(converted, escaped)
                                  ? escaped
                                  : converted;
    if (doc.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) {
        if (error) *error = doc.ErrorStr() ? doc.ErrorStr() : "XML parse error";
        doc.Clear();
        return XmlLoadResult::Damaged;
    }
    // The parser lets text stand beside the root element (after it, before a stray end
    // tag), which no document may hold: printed back, it makes a file that no longer
    // parses. Such text is not part of what was read, so it is dropped here, and whatever
    // is saved from this document is what was parsed.
    for (tinyxml2::XMLNode* node = doc.FirstChild(); node;) {
        tinyxml2::XMLNode* next = node->NextSibling();
        if (node->ToText()) doc.DeleteChild(node);
        node = next;
    }
    if (gbk) DropNamesGbkLacks(doc);
    return XmlLoadResult::Ok;
}

XmlLoadResult LoadXmlFile(tinyxml2::XMLDocument& doc, const std::string& path, std::string* error,
                          int* errorCode) {
    if (errorCode) *errorCode = 0;
    std::string bytes;
    int err = 0;
    if (!ReadWholeFile(path, bytes, error, &err)) {
        doc.Clear();
        if ((err == ENOENT || err == ENOTDIR) && LinkTarget(path).empty()) return XmlLoadResult::Missing;
        if (errorCode) *errorCode = err;
        return XmlLoadResult::Unreadable;
    }
    return ParseXmlText(doc, bytes, error);
}

XmlLoadReport LoadXmlFileToRewrite(tinyxml2::XMLDocument& doc, const std::string& path,
                                   bool setAside) {
    XmlLoadReport report;
    report.result = LoadXmlFile(doc, path, nullptr, &report.readError);
    // Without a root element nothing of it would be taken, and the save would write over it.
    if (report.result == XmlLoadResult::Ok && !doc.RootElement()) {
        doc.Clear();
        report.result = XmlLoadResult::Damaged;
    }
    if (setAside) KeepAsideWhatWasNotTaken(path, report);
    return report;
}

bool MayBeGoodFile(const std::string& path, XmlLoadResult result, int readError) {
    if (result != XmlLoadResult::Unreadable) return false;
    // A folder of that name (or one a link leads to) is no file of the program's, nor is a
    // pipe or a device. Whatever else keeps a file from being read says nothing of what it
    // holds: a permission refused (another user's file, a network home whose ticket has run
    // out), a disk that is gone or does not answer, a link that cannot be followed to its end.
    if (readError == EISDIR || readError == kNotAFileError) return false;
    struct stat st {};
    return ::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode);
}

HeldFileAgain ReadHeldFileAgain(tinyxml2::XMLDocument& doc, const std::string& path, int& readError,
                                bool (*usable)(tinyxml2::XMLDocument&)) {
    readError = 0;
    XmlLoadResult loaded = LoadXmlFile(doc, path, nullptr, &readError);
    if (loaded == XmlLoadResult::Ok && (!doc.RootElement() || (usable && !usable(doc))))
        loaded = XmlLoadResult::Damaged;
    if (MayBeGoodFile(path, loaded, readError)) return HeldFileAgain::StillHeld;
    return loaded == XmlLoadResult::Ok ? HeldFileAgain::Taken : HeldFileAgain::NotTaken;
}

void KeepAsideWhatWasNotTaken(const std::string& path, XmlLoadReport& report) {
    if (report.result == XmlLoadResult::Ok || report.result == XmlLoadResult::Missing) return;
    report.target = LinkTarget(path);
    report.held = MayBeGoodFile(path, report.result, report.readError);
    if (!report.held) report.aside = KeepAside(path, &report.asideError);
}

std::string XmlDeclaredEncoding(const tinyxml2::XMLDocument& doc) {
    for (const tinyxml2::XMLNode* node = doc.FirstChild(); node; node = node->NextSibling()) {
        if (const tinyxml2::XMLDeclaration* decl = node->ToDeclaration())
            return EncodingIn(decl->Value() ? decl->Value() : "");
        if (node->ToElement()) break;
    }
    return {};
}

bool XmlFileBytes(tinyxml2::XMLDocument& doc, std::string& text, std::string* error) {
    tinyxml2::XMLPrinter printer;
    doc.Print(&printer);
    text.assign(printer.CStr(), printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0);
    // The file is GBK when the loader will take it for GBK, by the loader's own rule on the
    // text written: a byte-order mark makes it UTF-8 whatever the declaration says, and a
    // declaration the loader does not find (not at the head) leaves it UTF-8 too. Deciding
    // by the declaration alone wrote GBK that the next load read as UTF-8.
    if (IsGbkName(FileDeclaredEncoding(text))) {
        // Written anyway, the name would make a file that no longer loads, and the old
        // file with everything in it would be lost: the save is refused instead.
        if (const char* name = NameGbkLacks(doc)) {
            if (error) *error = std::string("the name \"") + name + "\" cannot be written in GBK";
            return false;
        }
        text = Utf8ToAnsiXml(text);
        // Character references in front of the declaration can push it out of the loader's
        // sight; the file would then be read as something it is not.
        if (!IsGbkName(FileDeclaredEncoding(text))) {
            if (error) *error = "the declaration is too far from the head of the file";
            return false;
        }
    }
    return true;
}

bool SaveXmlFile(tinyxml2::XMLDocument& doc, const std::string& path, std::string* error, int mode) {
    std::string text;
    return XmlFileBytes(doc, text, error) && WriteFileAtomic(path, text, error, nullptr, mode);
}

namespace {
const tinyxml2::XMLElement* ListOf(const tinyxml2::XMLDocument& doc, const char* list) {
    const tinyxml2::XMLElement* root = doc.RootElement();
    return root && list ? root->FirstChildElement(list) : root;
}

std::string Printed(const tinyxml2::XMLElement& e) {
    tinyxml2::XMLPrinter printer(nullptr, true);
    e.Accept(&printer);
    return printer.CStr();
}

// An element's key in its list: its attribute `key`, or the whole element where `key` is empty.
std::string KeyOf(const tinyxml2::XMLElement& e, const char* key) {
    if (!key || !*key) return Printed(e);
    const char* k = e.Attribute(key);
    return k ? k : "";
}

// Each element of the list with its key, in order.
std::vector<std::pair<std::string, const tinyxml2::XMLElement*>> Items(const tinyxml2::XMLElement* list,
                                                                        const char* item, const char* key) {
    std::vector<std::pair<std::string, const tinyxml2::XMLElement*>> items;
    for (const tinyxml2::XMLElement* e = list ? list->FirstChildElement(item) : nullptr; e;
         e = e->NextSiblingElement(item))
        items.emplace_back(KeyOf(*e, key), e);
    return items;
}
}  // namespace

namespace {
// Puts `copy` into `parent` beside the elements it stands between in the run's list: after
// `previous` where there is one, else before `next`, else at the end.
void PlaceBetween(tinyxml2::XMLElement& parent, tinyxml2::XMLNode* copy, tinyxml2::XMLElement* previous,
                  tinyxml2::XMLElement* next) {
    if (previous) {
        parent.InsertAfterChild(previous, copy);
    } else if (next && next->PreviousSibling()) {
        parent.InsertAfterChild(next->PreviousSibling(), copy);
    } else if (next) {
        parent.InsertFirstChild(copy);
    } else {
        parent.InsertEndChild(copy);
    }
}

using KeyedElements = std::vector<std::pair<std::string, const tinyxml2::XMLElement*>>;

// Puts `copy`, the run's `list[i]`, beside the nearest elements around it in the run's list
// that `parent` has (`mine` finds parent's element of a key, or null).
template <class Mine>
void PlaceAmongNeighbours(tinyxml2::XMLElement& parent, tinyxml2::XMLNode* copy, const KeyedElements& list, size_t i,
                          Mine mine) {
    tinyxml2::XMLElement *previous = nullptr, *next = nullptr;
    for (size_t j = i; j-- > 0 && !previous;) previous = mine(list[j].first);
    for (size_t j = i + 1; j < list.size() && !previous && !next; ++j) next = mine(list[j].first);
    PlaceBetween(parent, copy, previous, next);
}

// The parts of an element that are each one value of a list file's item: its child elements,
// each keyed by its name, its attribute "Name" and which of that name and Name it is (an
// indicator's parameter, its formula, its help text), in order.
KeyedElements Parts(const tinyxml2::XMLElement& e) {
    KeyedElements parts;
    std::map<std::string, int> seen;
    for (const tinyxml2::XMLElement* c = e.FirstChildElement(); c; c = c->NextSiblingElement()) {
        const char* name = c->Attribute("Name");
        std::string k = std::string(c->Name()) + '\0' + (name ? name : "");
        k += '\0' + std::to_string(seen[k]++);
        parts.emplace_back(std::move(k), c);
    }
    return parts;
}

// Into `own` (the user's element of the same key, in `into`), what the run changed between
// `was` and `now`: each attribute set or dropped, and each part (Parts) added, changed (whole)
// or dropped. What the run left as it was stays the user's.
void ApplyItemChanges(const tinyxml2::XMLElement& was, const tinyxml2::XMLElement& now,
                      tinyxml2::XMLElement& own, tinyxml2::XMLDocument& into) {
    for (const tinyxml2::XMLAttribute* a = now.FirstAttribute(); a; a = a->Next()) {
        const char* before = was.Attribute(a->Name());
        if (!before || std::strcmp(before, a->Value()) != 0) own.SetAttribute(a->Name(), a->Value());
    }
    for (const tinyxml2::XMLAttribute* a = was.FirstAttribute(); a; a = a->Next())
        if (!now.Attribute(a->Name())) own.DeleteAttribute(a->Name());
    const auto wasParts = Parts(was), nowParts = Parts(now);
    auto in = [](const auto& parts, const std::string& k) -> const tinyxml2::XMLElement* {
        for (const auto& [key, e] : parts)
            if (key == k) return e;
        return nullptr;
    };
    auto ownPart = [&](const std::string& k) {
        const auto parts = Parts(own);
        return const_cast<tinyxml2::XMLElement*>(in(parts, k));
    };
    for (const auto& [k, e] : wasParts)
        if (!in(nowParts, k))
            if (tinyxml2::XMLElement* mine = ownPart(k)) own.DeleteChild(mine);
    for (size_t i = 0; i < nowParts.size(); ++i) {
        const auto& [k, e] = nowParts[i];
        const tinyxml2::XMLElement* before = in(wasParts, k);
        if (before && Printed(*before) == Printed(*e)) continue;
        tinyxml2::XMLNode* copy = e->DeepClone(&into);
        if (tinyxml2::XMLElement* mine = ownPart(k)) {
            own.InsertAfterChild(mine, copy);
            own.DeleteChild(mine);
            continue;
        }
        // A new part goes beside the nearest ones around it that the user's element has.
        PlaceAmongNeighbours(own, copy, nowParts, i, ownPart);
    }
}
}  // namespace

bool ApplyListChanges(const tinyxml2::XMLDocument& before, const tinyxml2::XMLDocument& after,
                      tinyxml2::XMLDocument& into, const char* list, const char* item, const char* key) {
    tinyxml2::XMLElement* root = into.RootElement();
    if (!root) return false;
    tinyxml2::XMLElement* target = list ? root->FirstChildElement(list) : root;
    if (!target) target = root->InsertNewChildElement(list);
    const auto was = Items(ListOf(before, list), item, key);
    const auto now = Items(ListOf(after, list), item, key);
    auto find = [](const auto& items, const std::string& k) {
        return std::find_if(items.begin(), items.end(), [&k](const auto& i) { return i.first == k; });
    };
    auto ownOf = [&](const std::string& k) -> tinyxml2::XMLElement* {
        for (tinyxml2::XMLElement* e = target->FirstChildElement(item); e; e = e->NextSiblingElement(item))
            if (KeyOf(*e, key) == k) return e;
        return nullptr;
    };
    for (const auto& [k, e] : was)
        if (find(now, k) == now.end())
            if (tinyxml2::XMLElement* own = ownOf(k)) target->DeleteChild(own);
    for (size_t i = 0; i < now.size(); ++i) {
        const auto& [k, e] = now[i];
        const auto old = find(was, k);
        if (old != was.end() && Printed(*old->second) == Printed(*e)) continue;
        tinyxml2::XMLElement* own = ownOf(k);
        if (own && old != was.end()) {
            // An element the run changed: only what it changed, the user's other values kept.
            ApplyItemChanges(*old->second, *e, *own, into);
            continue;
        }
        tinyxml2::XMLNode* copy = e->DeepClone(&into);
        if (own) {
            target->InsertAfterChild(own, copy);
            target->DeleteChild(own);
            continue;
        }
        // The user's work of this run is kept: beside the nearest elements around it in the
        // run's list that the file has, at the end of the list where none.
        PlaceAmongNeighbours(*target, copy, now, i, ownOf);
    }
    return true;
}

std::string AsParsedLineEnds(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            out += text[i];
        } else {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        }
    }
    return out;
}

void AddXmlDeclaration(tinyxml2::XMLDocument& doc) {
    const tinyxml2::XMLNode* first = doc.FirstChild();
    if (first && first->ToDeclaration()) return;
    tinyxml2::XMLDeclaration* decl = doc.NewDeclaration("xml version=\"1.0\" encoding=\"gb2312\"");
    doc.InsertFirstChild(decl);
}

std::string XmlFileBytes(tinyxml2::XMLDocument& doc) {
    std::string bytes;
    if (!XmlFileBytes(doc, bytes)) bytes.clear();
    return bytes;
}
