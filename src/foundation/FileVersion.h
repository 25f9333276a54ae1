#pragma once
// The version of a program file, read from the file itself.
//
// A program carries its version in a block of its own: an 8-byte tag and four u16 numbers
// (major, minor, build, revision) in the ELF section ".tarrow_version", which the program
// defines once with TARROW_DEFINE_FILE_VERSION. Reading it back opens the file, finds the
// section through the section headers and checks the tag, so the version shown is the one
// of the file that runs, not a number compiled into the reader.
#include <cstdint>
#include <string>

struct FileVersionBlock {
    char tag[8];
    uint16_t major, minor, build, revision;
};
inline constexpr char kFileVersionSection[] = ".tarrow_version";

// Defines the version block of the program being linked (once per program).
#define TARROW_DEFINE_FILE_VERSION(a, b, c, d)                                           \
    extern "C" __attribute__((section(".tarrow_version"), used)) const FileVersionBlock \
        tarrow_file_version_block = {{'T', 'A', 'R', 'R', 'O', 'W', 'V', '1'},          \
                                     uint16_t(a), uint16_t(b), uint16_t(c), uint16_t(d)}

// The four numbers of the file's version block. False when the file cannot be read, is not
// a 64-bit little-endian ELF file, or has no well-formed block (then *out is unchanged).
bool ReadFileVersion(const std::string& path, FileVersionBlock* out);
// "%d.%d.%d" of the major, minor and build numbers of the file's block; `text` is left
// unchanged when the file has none.
void GetFileVersionText(const std::string& path, std::string& text);
// The file of the running program.
std::string RunningProgramPath();
