/*
 * Finds the version block in a 64-bit ELF program file. It reads the header, all section headers
 * and the section-name table, then the first section whose name matches kFileVersionSection. Every
 * read goes through ReadAt, which refuses a range outside the file before seeking, so offsets from
 * a damaged header fail the lookup instead of reading past the end.
 */
#include "foundation/FileVersion.h"

#include <elf.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

namespace {

constexpr char kTag[8] = {'T', 'A', 'R', 'R', 'O', 'W', 'V', '1'};
// A bound that no sound program file exceeds; a file that claims more is not read further.
// (The section count is 16 bits wide, which bounds it by itself.)
constexpr uint64_t kMaxNamesSize = 1u << 20;

bool ReadAt(std::ifstream& in, uint64_t offset, void* dest, size_t n, uint64_t fileSize) {
    // Written as n > fileSize - offset so that offset + n cannot wrap around.
    if (offset > fileSize || n > fileSize - offset) return false;
    // Clears a failure left by an earlier read, which would otherwise make this seek and read fail
    // too.
    in.clear();
    in.seekg(std::streamoff(offset));
    in.read(static_cast<char*>(dest), std::streamsize(n));
    return bool(in);
}

}  // namespace

bool ReadFileVersion(const std::string& path, FileVersionBlock* out) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff end = in.tellg();
    if (end <= 0) return false;
    const uint64_t size = uint64_t(end);
    Elf64_Ehdr eh;
    if (!ReadAt(in, 0, &eh, sizeof eh, size)) return false;
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
        eh.e_ident[EI_DATA] != ELFDATA2LSB)
        return false;
    if (eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_shnum == 0 ||
        eh.e_shstrndx >= eh.e_shnum)
        return false;
    std::vector<Elf64_Shdr> sections(eh.e_shnum);
    if (!ReadAt(in, eh.e_shoff, sections.data(), sections.size() * sizeof(Elf64_Shdr), size))
        return false;
    const Elf64_Shdr& namesHeader = sections[eh.e_shstrndx];
    if (namesHeader.sh_size == 0 || namesHeader.sh_size > kMaxNamesSize) return false;
    // One zero byte past the table, so strcmp stops inside the buffer even when the last name has
    // no terminator.
    std::vector<char> names(namesHeader.sh_size + 1, '\0');
    if (!ReadAt(in, namesHeader.sh_offset, names.data(), namesHeader.sh_size, size)) return false;
    for (const Elf64_Shdr& s : sections) {
        if (s.sh_name >= namesHeader.sh_size) continue;
        if (std::strcmp(names.data() + s.sh_name, kFileVersionSection) != 0) continue;
        // The first section of that name decides: one without file contents or too small for a
        // block fails without looking at later sections.
        if (s.sh_type == SHT_NOBITS || s.sh_size < sizeof(FileVersionBlock)) return false;
        FileVersionBlock block;
        if (!ReadAt(in, s.sh_offset, &block, sizeof block, size)) return false;
        if (std::memcmp(block.tag, kTag, sizeof kTag) != 0) return false;
        *out = block;
        return true;
    }
    return false;
}

void GetFileVersionText(const std::string& path, std::string& text) {
    FileVersionBlock block;
    if (!ReadFileVersion(path, &block)) return;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d.%d.%d", int(block.major), int(block.minor), int(block.build));
    text = buf;
}

std::string RunningProgramPath() {
    std::vector<char> buf(4096);
    // readlink writes no terminator, so the length comes from n; on failure the link path itself
    // is returned, which opens the same program.
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return "/proc/self/exe";
    return std::string(buf.data(), size_t(n));
}
