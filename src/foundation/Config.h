#pragma once
// The user's settings file "appconfig.xml" (in the current directory), held in memory for
// the whole run. A setting is addressed by a section element under the root, a key element
// in it and an attribute of the key element.
//
// Reads: the default covers only a missing section or key element; a key element without
// the attribute reads 0 / empty. With no loaded file every read gives its default and every
// write does nothing. Writes create missing elements at the end of their parents and save
// the whole file at once (atomically) when `save` is set; a failed save keeps the values
// in memory, and is remembered until a save gets them to the file (ConfigSavePending).
//
// The run keeps what it set until a save gets it to the file, so that a file it could not
// read at start gets exactly that, over what it holds then, and nothing else: each setting
// set on its own, and each group of settings that belong together (SetConfigGroup) whole,
// as the run last set it. Every value set is the run's, whatever it was before: only the
// caller knows whether the user chose it (a login's unticked remember box is the user's
// answer, though the settings standing in held the same), so a caller stores what the user
// changed and nothing it merely shows (a dialog confirmed as it was stores nothing). Which
// settings belong together is the caller's to say too; the order or the saving of the
// calls says nothing of it.

#include <string>
#include <string_view>
#include <vector>

#include "foundation/XmlFile.h"

inline constexpr const char* kConfigFileName = "appconfig.xml";
// The file holds the remembered password: each save leaves it to its owner alone.
inline constexpr int kConfigFileMode = 0600;

// Loads the file (default "appconfig.xml", relative to the current directory). False when
// it is missing, cannot be read (a folder of that name, a file this user may not read) or
// is damaged; the settings then stay empty. A file that parses but has no root element is
// damaged, and so is one that the writer could not write back as it was read (a head whose
// encoding the text written would not keep): taken, every later save would be refused or
// read back another way, and each setting changed lost. A file that was not taken is left
// where it is and never overwritten.
// `result` (when given) says which; `errorCode` the system's error number of an
// unreadable file.
bool LoadConfig(const std::string& path = kConfigFileName, XmlLoadResult* result = nullptr,
                int* errorCode = nullptr);
// The run's settings when the file at `path` could not be taken: those of `source` (the
// settings file the installation ships), or, when it does not load, an empty settings
// document, held in memory and saved to `path`, so that what the user sets is kept. A file
// still at `path` (one that could not be set aside) is never written over: each save first
// sets it aside as "<name>.bad-<time>" (KeepAside) and fails, its reason in LastWriteError,
// while that cannot be done. True when `source` loaded.
// With `hold` the file at `path` may be a good one the run could not read (`readError`: a
// passing error, a disk that did not answer) or reach (a link that leads nowhere): no save
// touches it, and a run that changed no setting has nothing to save; once one is changed,
// each save fails and stays pending (ConfigSaveHeld) until ReleaseConfigHold.
bool LoadConfigInstead(const std::string& source, const std::string& path = kConfigFileName,
                       bool hold = false, int readError = 0);
// Whether the saves wait for the user's word on a file that may be good (LoadConfigInstead),
// with why it could not be read (the system's error number) in `readError`.
bool ConfigSaveHeld(int* readError = nullptr);
// The user's word: the next save reads the file at the path again and sets the settings the
// run changed over what it holds, the rest of it kept as it is; while it still cannot be
// read, the saves are held again. A file that is damaged by then goes aside whole, and the
// run's settings are written in its place.
void ReleaseConfigHold();
// Forgets the loaded document (tests, shut-down).
void ResetConfig();
bool IsConfigLoaded();
// Writes the document to the path it was loaded from. False when nothing is loaded or the
// write failed.
bool SaveConfig(std::string* error = nullptr);
// Whether a save was asked for and failed, and no save has got the settings to the file
// since: what the user changed is then in memory only.
bool ConfigSavePending();

int GetConfigInt(std::string_view section, std::string_view key, std::string_view attr, int def);
std::string GetConfigString(std::string_view section, std::string_view key, std::string_view attr,
                            std::string_view def);
void SetConfigInt(std::string_view section, std::string_view key, std::string_view attr, int value,
                  bool save);
void SetConfigString(std::string_view section, std::string_view key, std::string_view attr,
                     std::string_view value, bool save);

// One setting of a group: where it is and its value (an integer as its decimal text).
struct ConfigValue {
    ConfigValue(std::string_view section, std::string_view key, std::string_view attr, std::string_view value);
    ConfigValue(std::string_view section, std::string_view key, std::string_view attr, int value);
    std::string section, key, attr, value;
};
// Sets settings that belong together (a server's address and port; a login's account, its
// remember state and its password; the proxy's; the list of periods), as SetConfigInt and
// SetConfigString do, and saves the file once when `save` is set. For a file the run could
// not read at start they are one change, named `group`, that goes into the file whole, and
// a later setting of the group takes the place of the earlier one whole (a setting it no
// longer sets is no longer written).
void SetConfigGroup(std::string_view group, const std::vector<ConfigValue>& values, bool save = true);
