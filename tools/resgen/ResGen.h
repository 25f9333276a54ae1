#pragma once
// Builds the program's images from their editable sources. The manifest (manifest.txt in
// the art folder) lists "source output" pairs: an .svg source is rendered at its own size
// and written as PNG; any other source is copied byte for byte. Words "key=value" after
// the output replace every "${key}" of an .svg source before it is rendered, so one
// drawing gives several looks (normal, pressed, disabled).
//
// Pictures for screens of device-pixel ratio 2 sit beside the plain ones as
// "<name>@2x.png" (the program loads them there, see the platform layer's Resource.h).
// The word "@2x" after an .svg source renders the same drawing at twice its size for it;
// "@2x=<drawing>.svg" gives a pixel-art source (an XPM, copied as it is for the plain
// picture) the vector drawing of its twice-as-large look, rendered at its own size, which
// must be twice the plain picture's.
#include <string>
#include <utility>
#include <vector>

struct ResGenEntry {
    std::string source;  // relative to the art folder
    std::string output;  // relative to the output root
    std::vector<std::pair<std::string, std::string>> values;  // "${key}" -> value
    bool twice = false;      // writes a picture for ratio 2 besides the output
    std::string source2x;    // its drawing when it is not the source itself
};
// "dir/name.ext" -> "dir/name@2x.png": where an entry's picture for ratio 2 is written.
std::string ResGenOutput2x(const std::string& output);

// The manifest's entries; comments (#) and blank lines skipped. False when unreadable.
bool ReadResGenManifest(const std::string& artDir, std::vector<ResGenEntry>& entries,
                        std::string* error);
// Generates every entry under outRoot. Needs the platform layer initialised. Returns the
// number of files written (two for an entry with a picture for ratio 2); the first failure
// goes to *error.
int GenerateResources(const std::string& artDir, const std::string& outRoot, std::string* error);
