#include "app/HomeFiles.h"

#include <filesystem>
#include <system_error>

#include "foundation/AtomicFile.h"

namespace fs = std::filesystem;

namespace {
std::vector<std::string>& Notices() {
    static std::vector<std::string> notices;
    return notices;
}

}  // namespace

void AddStartupNotice(std::string text) {
    Notices().push_back(std::move(text));
}

std::vector<std::string> TakeStartupNotices() {
    std::vector<std::string> taken;
    taken.swap(Notices());
    return taken;
}

bool HomeIsWritable(const std::string& home, std::string* reason) {
    for (const fs::path& dir : {fs::path(home), fs::path(home) / "Data" / "training"}) {
        std::error_code ec;
        if (!fs::is_directory(dir, ec)) continue;  // made by the first save that needs it
        int errorCode = 0;
        if (!CanCreateFilesIn(dir.string(), &errorCode)) {
            if (reason) *reason = FileErrorReason(errorCode);
            return false;
        }
    }
    return true;
}
