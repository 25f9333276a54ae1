#include "foundation/Config.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "foundation/AtomicFile.h"
#include "foundation/MyLog.h"
#include "foundation/XmlAttr.h"
#include "foundation/XmlFile.h"

namespace {

// The settings are used from the UI thread; the lock only keeps a stray worker call safe.
struct ConfigStore {
    std::mutex mutex;
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement* root = nullptr;
    std::string path;
    bool savePending = false;  // the last save asked for failed
    // A file that could not be taken is at the path: it goes aside before the first save.
    bool fileInTheWay = false;
    // ... and it may be a good one: nothing is saved until the user says so.
    bool fileHeld = false;
    int heldReadError = 0;  // why it could not be read (the system's error number)
    // The user has said so: the file is read again before the save, and the run's changes
    // go into what it holds then.
    bool rereadBeforeSave = false;
    // What the run set that no save has got to the file yet, in the order set, each
    // setting once with its latest value, and each group as it was set last: what a file
    // the run could not read at start gets once the user says so.
    struct Change {
        std::string group;  // empty: a setting set on its own
        std::string section, key, attr, value;
        bool At(const ConfigValue& v) const { return section == v.section && key == v.key && attr == v.attr; }
    };
    std::vector<Change> changes;
};

ConfigStore& Store() {
    static ConfigStore store;
    return store;
}

tinyxml2::XMLElement* FindChild(tinyxml2::XMLElement* parent, std::string_view name) {
    if (!parent) return nullptr;
    std::string n(name);
    return parent->FirstChildElement(n.c_str());
}

tinyxml2::XMLElement* FindOrAddChild(tinyxml2::XMLDocument& doc, tinyxml2::XMLElement* parent,
                                     std::string_view name) {
    if (tinyxml2::XMLElement* child = FindChild(parent, name)) return child;
    std::string n(name);
    tinyxml2::XMLElement* child = doc.NewElement(n.c_str());
    parent->InsertEndChild(child);
    return child;
}

bool KeepsSettings(tinyxml2::XMLDocument& doc);

// The changes kept for a file the run could not read at start, put into the file as it is
// now: the user's settings there (server, account, remembered password) stay, and what the
// run changed is set over them. While it still cannot be read it is held again. A file that
// is damaged now, or cannot be read for good, is the user's no more than it was: it goes
// aside before the save (fileInTheWay), and the run's settings are written.
void TakeFileAsItIsNow(ConfigStore& store) {
    tinyxml2::XMLDocument now;
    int err = 0;
    const HeldFileAgain again = ReadHeldFileAgain(now, store.path, err, KeepsSettings);
    if (again == HeldFileAgain::StillHeld) {
        store.fileHeld = true;
        store.heldReadError = err;
        return;
    }
    store.rereadBeforeSave = false;
    if (again == HeldFileAgain::NotTaken) {
        store.fileInTheWay = SomethingAt(store.path);
        return;
    }
    now.DeepCopy(&store.doc);
    store.root = store.doc.RootElement();
    for (const ConfigStore::Change& c : store.changes)
        FindOrAddChild(store.doc, FindOrAddChild(store.doc, store.root, c.section), c.key)
            ->SetAttribute(c.attr.c_str(), c.value.c_str());
    store.fileInTheWay = false;
}

// `setAside` receives where a file in the way went, for the log (written once the lock is
// released).
bool SaveLocked(ConfigStore& store, std::string* error, std::string* setAside) {
    if (!store.root) {
        if (error) *error = "no configuration loaded";
        return false;
    }
    if (store.rereadBeforeSave && !store.fileHeld) TakeFileAsItIsNow(store);
    if (store.fileHeld) {
        // A run that changed nothing has nothing to write there.
        store.savePending = !store.changes.empty();
        if (store.savePending && error)
            *error = "'" + store.path + "' was not read: it is not written until the user says so";
        return !store.savePending;
    }
    // The file the run could not take is not written over: it goes aside first, with all
    // it holds, and the save waits until it can.
    int err = 0;
    if (!SetAsideFileInTheWay(store.path, store.fileInTheWay, setAside, &err)) {
        if (error) *error = "cannot set '" + store.path + "' aside: " + std::strerror(err);
        store.savePending = true;
        return false;
    }
    // The file holds the remembered password and the proxy password: owner-only, given
    // with the save itself, so that one that fails leaves the file as it was.
    const bool saved = SaveXmlFile(store.doc, store.path, error, kConfigFileMode);
    if (saved) store.changes.clear();
    store.savePending = !saved;
    return saved;
}

// A valid element name: tinyxml2 writes whatever it is given, which could make the file
// unreadable on the next start.
bool IsXmlName(std::string_view name) {
    if (name.empty()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        bool ok = std::isalpha(c) || c == '_' || c == ':' || c >= 0x80 ||
                  (i > 0 && (std::isdigit(c) || c == '-' || c == '.'));
        if (!ok) return false;
    }
    return true;
}

// Whether the writer writes the document so that the loader reads it back as it stands:
// the text written, read and written again, is that text. Otherwise a setting saved into
// it is lost: the writer refuses a head it cannot keep (a declaration its GBK text would
// push out of the loader's sight), or writes text the loader takes another way (no
// declaration left, and bytes that are no UTF-8, which the loader reads as GBK).
bool WritesBackAsRead(tinyxml2::XMLDocument& doc) {
    std::string written, again;
    if (!XmlFileBytes(doc, written)) return false;
    tinyxml2::XMLDocument reread;
    return ParseXmlText(reread, written) == XmlLoadResult::Ok && XmlFileBytes(reread, again) &&
           again == AsParsedLineEnds(written);
}

// The same for the document as it is now and once settings have been added to it. The
// loader looks for the declaration near the head of the file only, so one that the
// parser found after the root's start tag counts while the root is small: the settings
// added push it out of sight, and what was read as UTF-8 then reads as GBK. A first child
// of the root moves all that follows as far as any setting added would.
bool KeepsSettings(tinyxml2::XMLDocument& doc) {
    if (!WritesBackAsRead(doc)) return false;
    tinyxml2::XMLDocument grown;
    doc.DeepCopy(&grown);
    tinyxml2::XMLElement* root = grown.RootElement();
    if (!root) return true;
    root->InsertFirstChild(grown.NewElement("setting-added-later-in-the-run"));
    return WritesBackAsRead(grown);
}

void LogSetAside(const std::string& path, const std::string& aside) {
    if (!aside.empty())
        GetAppLog().WriteLog("SaveConfig: %s was in the way and is set aside as %s", path.c_str(),
                             aside.c_str());
}

// Sets the values (one whose names are no XML names is left out) and keeps them as the
// run's, under `group` (empty: each on its own); saves when asked.
void SetValues(std::string_view group, const std::vector<ConfigValue>& values, bool save) {
    ConfigStore& store = Store();
    std::string path, aside;
    {
        std::lock_guard lock(store.mutex);
        if (!store.root) return;
        std::vector<const ConfigValue*> set;
        for (const ConfigValue& v : values) {
            if (!IsXmlName(v.section) || !IsXmlName(v.key) || !IsXmlName(v.attr)) continue;
            FindOrAddChild(store.doc, FindOrAddChild(store.doc, store.root, v.section), v.key)
                ->SetAttribute(v.attr.c_str(), v.value.c_str());
            set.push_back(&v);
        }
        // The group as set now takes the place of what it was; so does each setting.
        std::erase_if(store.changes, [&](const ConfigStore::Change& c) {
            return (!group.empty() && c.group == group) ||
                   std::any_of(set.begin(), set.end(), [&](const ConfigValue* v) { return c.At(*v); });
        });
        for (const ConfigValue* v : set)
            store.changes.push_back({std::string(group), v->section, v->key, v->attr, v->value});
        if (save) SaveLocked(store, nullptr, &aside);
        path = store.path;
    }
    LogSetAside(path, aside);
}

}  // namespace

bool LoadConfig(const std::string& path, XmlLoadResult* result, int* errorCode) {
    ConfigStore& store = Store();
    std::lock_guard lock(store.mutex);
    store.path = path;
    store.root = nullptr;
    store.savePending = false;
    store.fileInTheWay = false;
    store.fileHeld = false;
    store.rereadBeforeSave = false;
    store.changes.clear();
    int err = 0;
    XmlLoadResult loaded = LoadXmlFile(store.doc, path, nullptr, &err);
    // Without a root element there is nowhere to keep a setting: each one changed would be
    // dropped without a word.
    if (loaded == XmlLoadResult::Ok && (!store.doc.RootElement() || !KeepsSettings(store.doc))) {
        store.doc.Clear();
        loaded = XmlLoadResult::Damaged;
    }
    if (result) *result = loaded;
    if (errorCode) *errorCode = err;
    if (loaded != XmlLoadResult::Ok) return false;
    store.root = store.doc.RootElement();
    return true;
}

bool LoadConfigInstead(const std::string& source, const std::string& path, bool hold, int readError) {
    ConfigStore& store = Store();
    std::lock_guard lock(store.mutex);
    store.path = path;
    store.root = nullptr;
    store.savePending = false;
    const bool taken = !source.empty() && LoadXmlFile(store.doc, source) == XmlLoadResult::Ok &&
                       store.doc.RootElement() && KeepsSettings(store.doc);
    if (!taken) {
        store.doc.Clear();
        AddXmlDeclaration(store.doc);
        store.doc.InsertEndChild(store.doc.NewElement("config"));
    }
    store.root = store.doc.RootElement();
    store.fileInTheWay = SomethingAt(path);
    store.fileHeld = hold;
    store.heldReadError = readError;
    store.rereadBeforeSave = false;
    store.changes.clear();
    return taken;
}

bool ConfigSaveHeld(int* readError) {
    ConfigStore& store = Store();
    std::lock_guard lock(store.mutex);
    if (readError) *readError = store.fileHeld ? store.heldReadError : 0;
    return store.fileHeld;
}

void ReleaseConfigHold() {
    ConfigStore& store = Store();
    std::lock_guard lock(store.mutex);
    if (!store.fileHeld) return;
    store.fileHeld = false;
    store.rereadBeforeSave = true;
}

void ResetConfig() {
    ConfigStore& store = Store();
    std::lock_guard lock(store.mutex);
    store.doc.Clear();
    store.root = nullptr;
    store.path.clear();
    store.savePending = false;
    store.fileInTheWay = false;
    store.fileHeld = false;
    store.rereadBeforeSave = false;
    store.changes.clear();
}

bool IsConfigLoaded() {
    ConfigStore& store = Store();
    std::lock_guard lock(store.mutex);
    return store.root != nullptr;
}

bool SaveConfig(std::string* error) {
    ConfigStore& store = Store();
    std::string path, aside;
    bool saved = false;
    {
        std::lock_guard lock(store.mutex);
        saved = SaveLocked(store, error, &aside);
        path = store.path;
    }
    LogSetAside(path, aside);
    return saved;
}

bool ConfigSavePending() {
    ConfigStore& store = Store();
    std::lock_guard lock(store.mutex);
    return store.savePending;
}

int GetConfigInt(std::string_view section, std::string_view key, std::string_view attr, int def) {
    ConfigStore& store = Store();
    std::lock_guard lock(store.mutex);
    tinyxml2::XMLElement* keyElement = FindChild(FindChild(store.root, section), key);
    if (!keyElement) return def;
    return GetXmlAttrInt(keyElement, attr);
}

std::string GetConfigString(std::string_view section, std::string_view key, std::string_view attr,
                            std::string_view def) {
    ConfigStore& store = Store();
    std::lock_guard lock(store.mutex);
    tinyxml2::XMLElement* keyElement = FindChild(FindChild(store.root, section), key);
    if (!keyElement) return std::string(def);
    return GetXmlAttrString(keyElement, attr);
}

ConfigValue::ConfigValue(std::string_view section, std::string_view key, std::string_view attr,
                         std::string_view value)
    // (text after a NUL would not survive the file)
    : section(section), key(key), attr(attr), value(value.substr(0, value.find('\0'))) {}

ConfigValue::ConfigValue(std::string_view section, std::string_view key, std::string_view attr, int value)
    : section(section), key(key), attr(attr), value(std::to_string(value)) {}

void SetConfigInt(std::string_view section, std::string_view key, std::string_view attr, int value,
                  bool save) {
    SetValues({}, {ConfigValue(section, key, attr, value)}, save);
}

void SetConfigString(std::string_view section, std::string_view key, std::string_view attr,
                     std::string_view value, bool save) {
    SetValues({}, {ConfigValue(section, key, attr, value)}, save);
}

void SetConfigGroup(std::string_view group, const std::vector<ConfigValue>& values, bool save) {
    SetValues(group, values, save);
}
