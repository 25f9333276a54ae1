// The program directory: resolving, seeding and entering the user's Tarrow home.
#include "home/ProgramDir.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace fs = std::filesystem;

namespace platform {
namespace {
// Resolves the user's program home from the environment, copies installed resource files into it
// where nothing of that name exists yet, and makes it the working directory. PrepareProgramDir
// runs these steps in order: ResolveProgramDir gives the path, SeedProgramDir walks
// InstalledResourcesDir and calls CopyMissing per file, then the home becomes current and is
// stored in g_prepared under g_mutex. GetProgramDir reads that stored value and resolves afresh
// until a preparation has succeeded. HomeInstanceName turns a digest of the home's path into a
// per-home lock name.
std::mutex g_mutex;
std::string g_prepared;  // with a trailing '/'; empty until PrepareProgramDir succeeded

// An unset variable and one set to an empty string both come back empty, so callers treat the two
// alike.
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// "/home/u" becomes "/home/u/"; a path already ending in '/' is returned unchanged.
std::string WithSlash(std::string dir) {
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

// The error_code overload makes a missing or unreadable path answer false instead of throwing.
bool IsDir(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

// Copies one file to a temporary name beside the target and renames it into place; the
// rename does not replace a file that appeared meanwhile (link + unlink).
bool CopyMissing(const fs::path& from, const fs::path& to, std::string& error) {
    std::error_code ec;
    fs::path tmp = to;
    // The process id in the name keeps two processes seeding the same home from sharing a
    // temporary, e.g. "cq.dat.seed-4242".
    tmp += ".seed-" + std::to_string(::getpid());
    // Clears a temporary left by an earlier run that had the same process id.
    fs::remove(tmp, ec);
    if (!fs::copy_file(from, tmp, fs::copy_options::overwrite_existing, ec)) {
        error = "cannot copy " + from.string() + " to " + to.string() + ": " + ec.message();
        fs::remove(tmp, ec);
        return false;
    }
    // link() fails when the target exists, so a user's file is never replaced
    if (::link(tmp.c_str(), to.c_str()) != 0) {
        const int err = errno;
        fs::remove(tmp, ec);
        // EEXIST counts as success: the target exists, so there is nothing left to seed.
        if (err == EEXIST) return true;
        error = "cannot create " + to.string() + ": " + std::generic_category().message(err);
        return false;
    }
    // After link() both names point at one file; removing the temporary name leaves the target in
    // place.
    fs::remove(tmp, ec);
    return true;
}
}  // namespace

std::string ResolveProgramDir() {
    std::string home = Env("TARROW_HOME");
    if (home.empty()) {
        std::string user = Env("HOME");
        home = (user.empty() ? std::string("/tmp") : user) + "/.local/share/tarrow";
    }
    // A relative setting names a folder under the working directory the program started in:
    // once the home is made current, the same name would lead into the home itself.
    if (home.front() != '/') {
        std::error_code ec;
        const fs::path absolute = fs::absolute(home, ec);
        if (!ec) home = absolute.lexically_normal().string();
    }
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    return home;
}

std::string InstalledResourcesDir() {
    std::string configured = Env("TARROW_RESOURCES");
    if (!configured.empty()) return IsDir(configured) ? configured : std::string();
    std::error_code ec;
    // The link to the running executable; when it cannot be read, only the build-tree fallback
    // remains.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        fs::path dir = exe.parent_path();
        for (const fs::path& p : {dir / ".." / "share" / "tarrow" / "resources", dir / "resources"})
            if (IsDir(p)) return fs::weakly_canonical(p, ec).string();
    }
#ifdef TARROW_BUILD_RESOURCES
    if (IsDir(TARROW_BUILD_RESOURCES)) return TARROW_BUILD_RESOURCES;
#endif
    return {};
}

SeedReport SeedProgramDir(const std::string& home, const std::string& resources) {
    SeedReport report;
    if (resources.empty() || !IsDir(resources)) return report;
    // Only the first failure is kept; later ones are dropped while the walk goes on.
    auto fail = [&](const std::string& what) {
        if (report.error.empty()) report.error = what;
    };
    std::error_code ec;
    fs::recursive_directory_iterator it(resources, fs::directory_options::skip_permission_denied,
                                        ec);
    if (ec) {
        fail("cannot read " + resources + ": " + ec.message());
        return report;
    }
    // increment(ec) rather than ++ so a directory read error ends the walk with a message instead
    // of throwing.
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) {
            fail("cannot read " + resources + ": " + ec.message());
            break;
        }
        const fs::path rel = fs::relative(it->path(), resources, ec);
        if (ec) continue;
        const fs::path target = fs::path(home) / rel;
        std::error_code st;
        if (it->is_directory(st)) {
            // create_directories also answers false when another process made the folder
            // meanwhile; checking IsDir again keeps that from counting as a failure.
            if (!IsDir(target) && !fs::create_directories(target, st) && !IsDir(target))
                fail("cannot create " + target.string() + ": " + st.message());
            continue;
        }
        // Sockets, pipes, devices and links leading nowhere in the resources are skipped.
        if (!it->is_regular_file(st)) continue;
        // symlink_status, not status, so even a link leading nowhere at the target counts as the
        // user's and is kept.
        if (fs::exists(fs::symlink_status(target, st))) {
            ++report.kept;
            continue;
        }
        std::string error;
        if (CopyMissing(it->path(), target, error))
            ++report.copied;
        else
            fail(error);
    }
    return report;
}

bool SeedOneFile(const std::string& home, const std::string& resources, const std::string& relative,
                 std::string* error) {
    const fs::path from = fs::path(resources) / relative;
    std::error_code ec;
    if (resources.empty() || relative.empty() || !fs::is_regular_file(from, ec)) {
        if (error) *error = "no installed file " + from.string();
        return false;
    }
    const fs::path to = fs::path(home) / relative;
    if (fs::exists(fs::symlink_status(to, ec))) {
        if (error) *error = to.string() + " is there";
        return false;
    }
    // Its error is ignored: a parent that cannot be made makes the copy fail with its own reason.
    fs::create_directories(to.parent_path(), ec);
    std::string reason;
    if (!CopyMissing(from, to, reason)) {
        if (error) *error = reason;
        return false;
    }
    return true;
}

bool PrepareProgramDir(std::string* error, HomeFailure* failure) {
    const std::string home = ResolveProgramDir();
    auto fail = [&](bool entering, const std::error_code& ec) {
        if (error)
            *error = std::string(entering ? "cannot enter" : "cannot create") + " the program directory " + home +
                     ": " + ec.message();
        if (failure) *failure = {home, entering, ec.value()};
        return false;
    };
    std::error_code ec;
    // An existing home also leaves ec clear; ec only matters when the path is not a folder
    // afterwards.
    fs::create_directories(home, ec);
    if (!IsDir(home)) {
        // Something of that name that is no folder, should the system have given no reason.
        if (!ec) ec = std::make_error_code(std::errc::not_a_directory);
        return fail(false, ec);
    }
    // Seeding runs before the directory change, so a relative $TARROW_RESOURCES is still taken
    // from the starting directory.
    SeedReport seeded = SeedProgramDir(home, InstalledResourcesDir());
    fs::current_path(home, ec);
    if (ec) return fail(true, ec);
    // Set even on success, so *error is empty when seeding had no failure.
    if (error) *error = seeded.error;
    std::lock_guard lock(g_mutex);
    // Stored only after every step succeeded; a failed call leaves an earlier value in place.
    g_prepared = WithSlash(home);
    return true;
}

std::string GetProgramDir() {
    {
        std::lock_guard lock(g_mutex);
        if (!g_prepared.empty()) return g_prepared;
    }
    return WithSlash(ResolveProgramDir());
}

std::string HomeInstanceName(const std::string& name, const std::string& home) {
    std::error_code ec;
    // Links are resolved for the part of the path that exists; on any error the path is used as
    // given.
    fs::path path = fs::weakly_canonical(fs::absolute(home, ec), ec);
    if (ec) path = home;
    std::string text = path.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    // FNV-1a, 64 bits: a stable digest that keeps the lock's file name short.
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char digest[17];
    // "%016llx" always gives exactly 16 hex digits, which with the terminator fills the 17-byte
    // buffer: the result reads name-<16 hex digits>.
    std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(h));
    return name + "-" + digest;
}

}  // namespace platform
