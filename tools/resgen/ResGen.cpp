/*
 * Reads the art folder's manifest, then handles each entry under the output root: .svg sources get
 * their "${key}" marks filled in and are rendered to PNG, and any other source is copied byte for
 * byte. An entry marked for ratio 2 also gets a PNG beside its output. That picture is rendered
 * either from the source at scale 2 or from its own drawing at scale 1, then checked against the
 * plain picture just written, so the plain output must come first. A failed entry does not stop
 * the run, and only the first failure message is kept.
 */
#include "ResGen.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/Gdi.h"

namespace fs = std::filesystem;

namespace {
// Reads in binary so the bytes reach the copy or the renderer unchanged; false only when the file
// cannot be opened.
bool ReadAll(const fs::path& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}
}  // namespace

bool ReadResGenManifest(const std::string& artDir, std::vector<ResGenEntry>& entries,
                        std::string* error) {
    std::string text;
    if (!ReadAll(fs::path(artDir) / "manifest.txt", text)) {
        if (error) *error = "cannot read " + (fs::path(artDir) / "manifest.txt").string();
        return false;
    }
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        ResGenEntry e;
        // A line with no first word (blank) or whose first word starts with '#' is skipped; a
        // successful >> guarantees the word is non-empty.
        if (!(words >> e.source) || e.source[0] == '#') continue;
        if (!(words >> e.output)) {
            if (error) *error = "manifest line without output: " + line;
            return false;
        }
        std::string word;
        while (words >> word) {
            // "@2x" alone leaves source2x empty; "@2x=big.svg" gives "big.svg", the part after the
            // four characters "@2x=".
            if (word == "@2x" || word.rfind("@2x=", 0) == 0) {
                e.twice = true;
                e.source2x = word.size() > 4 ? word.substr(4) : std::string();
                const bool vector = fs::path(e.source2x.empty() ? e.source : e.source2x).extension() == ".svg";
                if (!vector) {
                    if (error) *error = "a picture for ratio 2 is drawn from an .svg: " + line;
                    return false;
                }
                continue;
            }
            // Rejects "red" and "=red" (no key), but allows an empty value such as "k=".
            const size_t eq = word.find('=');
            if (eq == std::string::npos || eq == 0) {
                if (error) *error = "manifest word is not key=value: " + word;
                return false;
            }
            e.values.emplace_back(word.substr(0, eq), word.substr(eq + 1));
        }
        // Entries are appended, so anything already in the vector stays.
        entries.push_back(e);
    }
    return true;
}

std::string ResGenOutput2x(const std::string& output) {
    fs::path p(output);
    return (p.parent_path() / (p.stem().string() + "@2x.png")).generic_string();
}

int GenerateResources(const std::string& artDir, const std::string& outRoot, std::string* error) {
    std::vector<ResGenEntry> entries;
    if (!ReadResGenManifest(artDir, entries, error)) return 0;
    int written = 0;
    // Records a message only while *error is still empty, so the first failure wins.
    auto fail = [&](const std::string& what) {
        if (error && error->empty()) *error = what;
    };
    for (const ResGenEntry& e : entries) {
        fs::path src = fs::path(artDir) / e.source;
        fs::path out = fs::path(outRoot) / e.output;
        std::error_code ec;
        // The error code is ignored; a directory that cannot be made shows up as a failed render
        // or write below.
        fs::create_directories(out.parent_path(), ec);
        std::string bytes;
        if (!ReadAll(src, bytes)) {
            fail("cannot read " + src.string());
            continue;
        }
        auto substitute = [&e](std::string& drawing) {
            for (const auto& [key, value] : e.values) {
                const std::string mark = "${" + key + "}";
                // The search resumes after the inserted value, so a value that contains its own
                // mark is not expanded again.
                for (size_t at = drawing.find(mark); at != std::string::npos;
                     at = drawing.find(mark, at + value.size()))
                    drawing.replace(at, mark.size(), value);
            }
        };
        if (src.extension() == ".svg") {
            substitute(bytes);
            CBitmap bmp;
            if (!bmp.LoadFromBytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) ||
                !bmp.SavePng(out.string())) {
                fail("cannot render " + src.string() + " to " + out.string());
                continue;
            }
        } else {
            std::ofstream o(out, std::ios::binary | std::ios::trunc);
            if (!o.write(bytes.data(), std::streamsize(bytes.size()))) {
                fail("cannot write " + out.string());
                continue;
            }
        }
        // The plain output is counted even if its ratio-2 picture later fails.
        ++written;
        if (e.twice) {
            // the drawing for ratio 2: the source itself at twice its size, or a drawing of
            // its own at its own size
            std::string drawing;
            const fs::path from = e.source2x.empty() ? src : fs::path(artDir) / e.source2x;
            const fs::path out2x = fs::path(outRoot) / ResGenOutput2x(e.output);
            if (!ReadAll(from, drawing)) {
                fail("cannot read " + from.string());
                continue;
            }
            substitute(drawing);
            CBitmap bmp, plain;
            if (!bmp.RenderVectorPicture(reinterpret_cast<const unsigned char*>(drawing.data()),
                                         drawing.size(), e.source2x.empty() ? 2.0 : 1.0) ||
                !bmp.SavePng(out2x.string())) {
                fail("cannot render " + from.string() + " to " + out2x.string());
                continue;
            }
            // it takes the plain picture's place: exactly twice its size
            if (!plain.LoadFromFile(out.string()) ||
                bmp.GetSize() != CSize(plain.GetSize().cx * 2, plain.GetSize().cy * 2)) {
                fail(from.string() + " is not twice the size of " + out.string());
                continue;
            }
            ++written;
        }
    }
    return written;
}
