#pragma once
// Loading and saving the program's XML files. Documents are UTF-8 in memory; files whose
// declaration names a GBK-family encoding ("gb2312", "gbk", "gb18030") are converted on
// the way in and out, so such a file stays GBK on disk. Saves are atomic (AtomicFile.h).

#include <string>
#include <string_view>

#include "foundation/AtomicFile.h"

namespace tinyxml2 {
class XMLDocument;
}

enum class XmlLoadResult {
    Ok,
    Missing,     // the file does not exist
    Damaged,     // the file exists but does not parse; the document is left empty
    Unreadable,  // something is there but cannot be read (a folder, a pipe or a device, a
                 // file this user may not read, a read error, a symbolic link that leads
                 // nowhere); the document is left empty
};

// `errorCode` (when given) receives the system's error number of an Unreadable file, else 0.
// A symbolic link that leads nowhere is Unreadable with ENOENT (or ENOTDIR): the file is
// elsewhere and cannot be reached now, which is not the same as having none.
XmlLoadResult LoadXmlFile(tinyxml2::XMLDocument& doc, const std::string& path,
                          std::string* error = nullptr, int* errorCode = nullptr);

// What the loader of a file the program writes back whole (at exit, say) found there.
struct XmlLoadReport {
    XmlLoadResult result = XmlLoadResult::Missing;
    int readError = 0;     // the system's error number of an Unreadable file
    std::string target;    // where the symbolic link at the path leads (LinkTarget); empty
                           // when the path is no link
    // The file may be a good one that could not be read (MayBeGoodFile): it stays as it is,
    // and nothing may be written in its place until the user says so.
    bool held = false;
    std::string aside;     // where a file that was not taken went; empty when it stayed
    int asideError = 0;    // why it could not be moved (the system's error number)
};
// Loads such a file. One that cannot be taken, that does not parse or has no root element
// (Damaged) or is a folder, is kept aside whole first (KeepAsideWhatWasNotTaken) when
// `setAside`, so that the save cannot write over what the user may still recover; one that
// cannot be read is held (XmlLoadReport::held). `setAside` false reads a file the program
// does not own (the installation's copy).
XmlLoadReport LoadXmlFileToRewrite(tinyxml2::XMLDocument& doc, const std::string& path,
                                   bool setAside = true);
// The second half of that, for a loader of its own that filled in `result` and `readError`:
// says where a link at `path` leads, and keeps a file that was not taken aside whole
// (KeepAside), unless it is held (XmlLoadReport::held: kept as it is). Nothing for a file
// that was taken or is missing.
void KeepAsideWhatWasNotTaken(const std::string& path, XmlLoadReport& report);
// Whether a file that could not be read so (`result`, the system's error number `readError`)
// may be a good one, to be held rather than set aside (XmlLoadReport::held): every file
// that could not be read (Unreadable) but a folder, a pipe or a device (kNotAFileError), none
// of which can ever be the file. Nothing but its content tells that a
// file is not the user's: a permission refused, a disk gone (ENODEV, ENXIO, ENOMEDIUM) or not
// answering (EIO, ETIMEDOUT, ...), a link that leads nowhere or round in a loop may all be
// gone the next time it is read. Damaged and Missing files are not.
bool MayBeGoodFile(const std::string& path, XmlLoadResult result, int readError);
// A file held at start read again, once the user says so (重试): Taken, `doc` holding it;
// StillHeld while it may still be a good one that cannot be read now (MayBeGoodFile, why in
// `readError`); NotTaken where it is damaged or cannot be read for good by now. A file
// without a root element, or whose document `usable` refuses, counts as damaged.
enum class HeldFileAgain { Taken, StillHeld, NotTaken };
HeldFileAgain ReadHeldFileAgain(tinyxml2::XMLDocument& doc, const std::string& path, int& readError,
                                bool (*usable)(tinyxml2::XMLDocument&) = nullptr);

// Parses text read from a file, converting from GBK when its declaration says so (or when
// it has no declared encoding and is not valid UTF-8). Text beside the root element is
// dropped, and in a GBK file so are elements (with their content) and attributes whose
// names have bytes that are no GBK character: neither can be written back.
XmlLoadResult ParseXmlText(tinyxml2::XMLDocument& doc, const std::string& bytes,
                           std::string* error = nullptr);

// Writes the document in the encoding its declaration names (UTF-8 when none or another),
// as the loader will read it back: a document with a byte-order mark, or whose declaration
// does not stand at its head, is written in UTF-8.
// A GBK document with an element or attribute name GBK cannot hold is not written (false,
// the file left as it was): XML has no escape for names, and the file would not load again.
// `mode`: the file's permission bits, kept from the old file where not given (WriteFileAtomic).
bool SaveXmlFile(tinyxml2::XMLDocument& doc, const std::string& path, std::string* error = nullptr,
                 int mode = kKeepFileMode);
// The bytes SaveXmlFile writes, for a caller that writes them itself (behind its back, say);
// false, with the reason, where SaveXmlFile would refuse.
bool XmlFileBytes(tinyxml2::XMLDocument& doc, std::string& bytes, std::string* error = nullptr);
// The same bytes, empty where SaveXmlFile would refuse.
std::string XmlFileBytes(tinyxml2::XMLDocument& doc);

// The text as the parser gives it back: a line break written as CR LF or as a lone CR reads
// as a line feed. (A carriage return read from a character reference is written as itself,
// so that is the one change a value may undergo between a save and the next load.)
std::string AsParsedLineEnds(std::string_view text);

// The changes a run made to a list of elements, applied to the file as it is now: the
// elements named `item` in the list (the root, or its first child element named `list`
// where one is given) of `before` (what the run began with) and `after` (what it ends
// with) are compared, and `into` (the file read now) gets each element that `after` has and
// `before` had not in place of its own of the same key, or beside its own of the elements
// around it in `after` (at the end of its list where it has none of them), and loses each of
// `before`'s that `after` lacks. Of an element both had, otherwise, only what the run changed
// goes into `into`'s own of that key: each attribute set or dropped, and each child element
// (keyed by its name and its attribute "Name": an indicator's parameter, its formula) added,
// dropped, or changed whole; the others stay the file's. An element's key is its attribute
// `key`, or the whole element where `key` is empty. Everything else of `into` stays as it
// is. False when `into` has no root element.
bool ApplyListChanges(const tinyxml2::XMLDocument& before, const tinyxml2::XMLDocument& after,
                      tinyxml2::XMLDocument& into, const char* list, const char* item, const char* key);

// Puts the declaration the system writes, version "1.0" encoding "gb2312", at the head of
// an empty or declaration-less document.
void AddXmlDeclaration(tinyxml2::XMLDocument& doc);

// The encoding named by the document's declaration, lower-cased; empty when none.
std::string XmlDeclaredEncoding(const tinyxml2::XMLDocument& doc);
