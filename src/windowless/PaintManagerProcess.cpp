// The paint manager's process-wide state: the module, where skin files are read from (a
// resource path, a zip archive on disk or in memory), the default font and the colour
// adjustment.
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "foundation/AtomicFile.h"
#include "platform/Resource.h"
#include "windowless/JpegSkin.h"
#include "windowless/PaintManagerPrivate.h"
#include "windowless/SkinImage.h"

namespace WinlessUI {
namespace {

// Skin files beyond this are refused before anything is allocated for them.
constexpr std::uint32_t kMaxSkinFile = 16u << 20;

// A skin file on disk, read as every file of the home is (foundation's ReadWholeFile): a
// pipe, a socket or a device of its name is never waited for, and a passing error is tried
// again.
bool ReadSkinFile(const std::string& path, std::string* out, std::uint64_t limit = kMaxSkinFile) {
    std::string bytes;
    if (!::ReadWholeFile(path, bytes) || bytes.empty() || bytes.size() > limit) return false;
    *out = std::move(bytes);
    return true;
}

// Skin archives beyond this are not read.
constexpr std::uint64_t kMaxSkinArchive = 256ull << 20;

// A skin archive on disk, read whole as a skin file is and opened from memory: the bytes
// are held in `bytes`, which must outlive the handle.
ZipHandle OpenArchive(const std::string& path, std::string* bytes) {
    if (!ReadSkinFile(path, bytes, kMaxSkinArchive)) return nullptr;
    return ZipOpen(bytes->data(), std::uint32_t(bytes->size()), ZIP_MEMORY);
}

// The bytes of the archive kept open for the process (SetArchiveName with `cache`).
std::string& SharedArchiveBytes() {
    static auto* bytes = new std::string;  // as long as the process-wide state
    return *bytes;
}

bool ReadFromArchive(ZipHandle zip, const char* name, std::string* out) {
    int index = -1;
    ZipEntry entry;
    if (ZipFindItem(zip, name, true, &index, &entry) != ZR_OK) return false;
    if (entry.unc_size <= 0 || std::uint32_t(entry.unc_size) > kMaxSkinFile) return false;
    out->assign(std::size_t(entry.unc_size), '\0');
    ZRESULT r = ZipUnzipItem(zip, index, out->data(), std::uint32_t(entry.unc_size), ZIP_MEMORY);
    if (r != ZR_OK && r != ZR_MORE) return false;
    // The whole entry came in that call; the next call closes it, so the next read of the
    // same name starts from its beginning again.
    if (r == ZR_MORE && ZipUnzipItem(zip, index, out->data(), 0, ZIP_MEMORY) != ZR_OK) {
        char probe;
        if (ZipUnzipItem(zip, index, &probe, 1, ZIP_MEMORY) != ZR_OK) return false;
    }
    return true;
}

}  // namespace

PaintManagerProcessState& ProcessWide() {
    static auto* state = new PaintManagerProcessState;  // lives until the process ends
    return *state;
}

void CUIPaintManager::SetModule(void* module) {
    PaintManagerProcessState& g = ProcessWide();
    if (g.moduleSet && g.module == module) return;
    g.module = module;
    g.moduleSet = true;
    CShadowUI::RegisterShadowClass(module);
}
void* CUIPaintManager::GetModule() {
    return ProcessWide().module;
}
void CUIPaintManager::SetResourceModule(void* module) {
    ProcessWide().resourceModule = module;
}
void* CUIPaintManager::GetResourceModule() {
    return ProcessWide().resourceModule ? ProcessWide().resourceModule : ProcessWide().module;
}
CUIString CUIPaintManager::GetResourcePath() {
    return ProcessWide().resourcePath;
}
void CUIPaintManager::SetResourcePath(const char* path) {
    ProcessWide().resourcePath = path;
    if (ProcessWide().resourcePath.IsEmpty()) return;
    char last = ProcessWide().resourcePath[ProcessWide().resourcePath.GetLength() - 1];
    if (last != '/' && last != '\\') ProcessWide().resourcePath += '/';
}
CUIString CUIPaintManager::GetArchiveName() {
    return ProcessWide().zipName;
}
void CUIPaintManager::SetArchiveName(const char* zipName, bool cache) {
    PaintManagerProcessState& g = ProcessWide();
    if (g.sharedZip) {
        ZipClose(g.sharedZip);
        g.sharedZip = nullptr;
    }
    g.cachedZip = false;
    g.zipName = zipName;
    if (cache && zipName && *zipName) {
        CUIString path = g.resourcePath + zipName;
        g.sharedZip = OpenArchive(path.ToStd(), &SharedArchiveBytes());
        g.cachedZip = g.sharedZip != nullptr;
    }
}
bool CUIPaintManager::IsArchiveShared() {
    return ProcessWide().cachedZip;
}
ZipHandle CUIPaintManager::GetSharedArchive() {
    return ProcessWide().sharedZip;
}
void CUIPaintManager::UseArchiveInMemory(const unsigned char* bytes, unsigned size) {
    PaintManagerProcessState& g = ProcessWide();
    if (g.zipName == "membuffer" && g.sharedZip != nullptr) return;
    if (g.sharedZip) ZipClose(g.sharedZip);
    g.zipName = "membuffer";
    g.sharedZip = ZipOpen(bytes, size, ZIP_MEMORY);
    g.cachedZip = g.sharedZip != nullptr;
    if (!g.cachedZip) g.zipName.Empty();
}
bool CUIPaintManager::LoadSkinArchive(UINT resourceId) {
    PaintManagerProcessState& g = ProcessWide();
    if (g.zipName == "membuffer" && g.sharedZip != nullptr) return true;
    std::vector<unsigned char> bytes;
    if (!platform::LoadResourceBytes("WQNRES", resourceId, bytes) || bytes.empty()) return false;
    g.archiveBytes = std::move(bytes);
    UseArchiveInMemory(g.archiveBytes.data(), (unsigned)g.archiveBytes.size());
    return g.sharedZip != nullptr;
}
void CUIPaintManager::ResetSharedArchiveForTests() {
    PaintManagerProcessState& g = ProcessWide();
    if (g.sharedZip) ZipClose(g.sharedZip);
    g.sharedZip = nullptr;
    g.cachedZip = false;
    g.zipName.Empty();
    g.archiveBytes.clear();
}
void CUIPaintManager::SetDefaultFontName(const char* face) {
    ProcessWide().defaultFontName = face;
}
CUIString CUIPaintManager::GetDefaultFontName() {
    return ProcessWide().defaultFontName;
}
void CUIPaintManager::GetColourAdjustment(short* h, short* s, short* l) {
    *h = ProcessWide().hue;
    *s = ProcessWide().saturation;
    *l = ProcessWide().lightness;
}
void CUIPaintManager::SetColourAdjustment(short h, short s, short l) {
    ProcessWide().hue = h;
    ProcessWide().saturation = s;
    ProcessWide().lightness = l;
}
int CUIPaintManager::GetLiveManagerCount() {
    return ProcessWide().liveManagers.GetSize();
}

bool CUIPaintManager::ReadResourceFile(const char* name, const char* type, std::string* out) {
    out->clear();
    if (name == nullptr || *name == '\0') return false;
    PaintManagerProcessState& g = ProcessWide();
    if (type != nullptr && *type != '\0') {
        std::vector<unsigned char> bytes;
        if (!platform::LoadResourceBytes(type, (UINT)strtoul(name, nullptr, 10), bytes) || bytes.empty()) return false;
        out->assign(bytes.begin(), bytes.end());
        return true;
    }
    if (g.zipName.IsEmpty()) return ReadSkinFile((g.resourcePath + name).ToStd(), out);
    if (g.cachedZip && g.sharedZip) return ReadFromArchive(g.sharedZip, name, out);
    CUIString path = g.resourcePath + g.zipName;
    std::string archive;
    ZipHandle zip = OpenArchive(path.ToStd(), &archive);
    if (zip == nullptr) return false;
    bool ok = ReadFromArchive(zip, name, out);
    ZipClose(zip);
    return ok;
}

TImageInfo* CUIPaintManager::LoadSkinImage(const char* name, const char* type, DWORD mask) {
    std::string bytes;
    if (!ReadResourceFile(name, type, &bytes)) {
        if (type != nullptr || !ReadSkinFile(name, &bytes)) return nullptr;
    }
    return DecodeSkinImage(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), mask);
}

TImageInfo* CUIPaintManager::DecodeSkinImage(const unsigned char* data, size_t size, DWORD mask) {
    if (IsJpegSkinImage(data, size)) {
        int w = 0, h = 0;
        std::vector<uint32_t> argb;
        if (!DecodeJpegSkinPixels(data, size, &w, &h, &argb)) return nullptr;
        auto bmp = std::make_unique<CBitmap>();
        void* bits = nullptr;
        if (!bmp->CreateDIBSection(w, h, &bits) || bits == nullptr) return nullptr;
        auto* out = static_cast<uint32_t*>(bits);
        bool masked = false;
        for (size_t i = 0; i < argb.size(); ++i) {
            out[i] = argb[i] == mask ? 0 : argb[i];
            masked |= out[i] == 0;
        }
        auto info = new TImageInfo;
        info->alphaChannel = masked;
        info->hBitmap = std::move(bmp);
        info->nX = w;
        info->nY = h;
        return info;
    }
    SkinRgba rgba;
    if (!DecodeSkinRgba(data, size, &rgba)) return nullptr;
    auto bmp = std::make_unique<CBitmap>();
    void* bits = nullptr;
    if (!bmp->CreateDIBSection(rgba.width, rgba.height, &bits) || bits == nullptr) return nullptr;
    auto info = new TImageInfo;
    info->alphaChannel = PremultiplySkinPixels(rgba, mask, static_cast<uint32_t*>(bits));
    info->hBitmap = std::move(bmp);
    info->nX = rgba.width;
    info->nY = rgba.height;
    return info;
}

}  // namespace WinlessUI
