// Resources compiled in as toolkit resources under ":/res/<TYPE>/<id>.<ext>".
#include "platform/Resource.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <atomic>
#include <map>
#include <mutex>
#include <sstream>
#include <utility>
#include <vector>

#include "platform/PlatformPrivate.h"

namespace platform {
namespace {
// Registered bytes keyed by (type, id); the mutex serialises every lookup and registration of
// items.
struct MemoryResources {
    std::mutex mutex;
    std::map<std::pair<std::string, UINT>, std::vector<unsigned char>> items;
};
MemoryResources& Memory() {
    // Allocated once and never deleted, so lookups stay usable during static destruction.
    static auto* m = new MemoryResources;
    return *m;
}
bool FindMemory(const std::string& type, UINT id, std::vector<unsigned char>* out) {
    MemoryResources& m = Memory();
    std::lock_guard<std::mutex> lock(m.mutex);
    auto it = m.items.find({type, id});
    if (it == m.items.end()) return false;
    // A null out only asks whether the resource exists; otherwise the bytes are copied out.
    if (out) *out = it->second;
    return true;
}
QString FindPath(const std::string& type, UINT id, const char* variant = "") {
    QDir dir(QStringLiteral(":/res/") + ToQ(type));
    const QString base = QString::number(id) + QLatin1String(variant);
    for (const QString& name : dir.entryList(QDir::Files)) {
        int dot = name.indexOf(QLatin1Char('.'));
        if ((dot < 0 ? name : name.left(dot)) == base) return dir.filePath(name);
    }
    return {};
}
}  // namespace

bool RegisterMemoryResource(const std::string& type, UINT id, const unsigned char* bytes, size_t size) {
    MemoryResources& m = Memory();
    std::lock_guard<std::mutex> lock(m.mutex);
    // An existing (type, id) is never overwritten: emplace leaves it and reports false.
    return m.items.emplace(std::make_pair(type, id), std::vector<unsigned char>(bytes, bytes + size)).second;
}

bool HasResource(const std::string& type, UINT id) {
    return FindMemory(type, id, nullptr) || !FindPath(type, id).isEmpty();
}

bool LoadResourceBytes(const std::string& type, UINT id, std::vector<unsigned char>& out) {
    out.clear();
    // Memory resources win over embedded files of the same type and id.
    if (FindMemory(type, id, &out)) return true;
    QString path = FindPath(type, id);
    if (path.isEmpty()) return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    QByteArray b = f.readAll();
    out.assign(b.begin(), b.end());
    return true;
}

bool LoadResourceVariantBytes(const std::string& type, UINT id, const char* variant,
                              std::vector<unsigned char>& out) {
    out.clear();
    // Only the plain resource is looked up in memory; variants are found among the embedded files
    // alone.
    if (!variant || !*variant) return LoadResourceBytes(type, id, out);
    const QString path = FindPath(type, id, variant);
    if (path.isEmpty()) return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray b = f.readAll();
    out.assign(b.begin(), b.end());
    return true;
}

namespace {
// Noted on the UI thread when the toolkit starts: pictures load on other threads too, and
// the screens are the UI thread's to ask.
std::atomic<qreal> g_pictureRatio{1.0};
}  // namespace

// The application's ratio is the highest among its screens; any value above 1, such as 1.25,
// selects the @2x pictures, and without an application it stays 1.
void NotePictureRatio() {
    const qreal screens = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    // Atomic, so threads loading pictures read it without a lock.
    g_pictureRatio.store(screens > 1.0 ? 2.0 : 1.0);
}

qreal PictureRatio() {
    return g_pictureRatio.load();
}

bool LoadResourceImage(const std::string& type, UINT id, QImage& image) {
    std::vector<unsigned char> bytes;
    // A screen finer than one device pixel per logical pixel takes the picture drawn for
    // twice the resolution where there is one; it keeps the logical size of the plain one.
    if (PictureRatio() > 1.0 && LoadResourceVariantBytes(type, id, "@2x", bytes) &&
        LoadImageBytes(image, bytes.data(), bytes.size())) {
        image.setDevicePixelRatio(2.0);
        return true;
    }
    // The plain picture keeps whatever ratio LoadImageBytes gives it.
    return LoadResourceBytes(type, id, bytes) && LoadImageBytes(image, bytes.data(), bytes.size());
}

bool LoadToolBarResource(UINT id, int& width, int& height, std::vector<UINT>& ids) {
    ids.clear();
    std::vector<unsigned char> bytes;
    if (!LoadResourceBytes("TOOLBAR", id, bytes)) return false;
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    int w = 0, h = 0;
    if (!(in >> w >> h) || w <= 0 || h <= 0 || w > 256 || h > 256) return false;
    long cmd;
    // Reads integers until the first thing that is not one; for "16 15 100 0 -1 101" the ids are
    // 100, 0, 0 and 101, negatives becoming separators.
    while (in >> cmd) {
        // On too many buttons ids keeps what was read so far, and width and height are left
        // untouched.
        if (ids.size() >= 4096) return false;
        ids.push_back(cmd > 0 ? (UINT)cmd : 0u);
    }
    // The sizes are written back only on success.
    width = w;
    height = h;
    return true;
}
}  // namespace platform
