/*
 * Sets aside home files that fail to load, replaces them with the copies installed with the
 * program, and words what happened for the user. StandInForHomeFile takes a loader's report: a
 * file that was set aside is restored from the installation and loaded again, and if that fails
 * the shipped copy is loaded in its place, while the notice from RepairNotice says which of these
 * happened and what happens at exit. Start-up notices are gathered in one list, which
 * TakeStartupNotices empties. The rest gives the reasons for a failed save, tests that the home
 * can be written, and builds and shows the error box for a home that cannot be used.
 */
#include "app/HomeFiles.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "foundation/AtomicFile.h"
#include "foundation/MyLog.h"
#include "home/ProgramDir.h"
#include "marketdata/AppInfo.h"
#include "platform/CommonDialogs.h"

namespace fs = std::filesystem;

namespace {
std::vector<std::string>& Notices() {
    // Created on first use and held for the whole run; TakeStartupNotices leaves it empty.
    static std::vector<std::string> notices;
    return notices;
}

bool IsSymlink(const std::string& path) {
    std::error_code ec;
    // False when the entry's status cannot be read, as for a missing path.
    return fs::is_symlink(fs::symlink_status(path, ec));
}

// The program directory; the settings are read before the application's paths are set.
std::string Home() {
    const std::string set = GetAppInfo()->GetProgramDir();
    // A directory that is empty or the root falls back to the platform's program directory.
    return set.empty() || set == "/" ? platform::GetProgramDir() : set;
}

// `path` as a name under the home, or empty when it lies elsewhere. A relative name is
// one already: the home is the current directory.
std::string UnderHome(const std::string& path) {
    const fs::path given(path);
    if (given.is_relative()) {
        const std::string name = given.lexically_normal().string();
        // A relative name is normalized first, so "Data/./x.xml" becomes "Data/x.xml", while
        // "a/../../x" becomes "../x" and is refused as lying outside the home.
        return name.rfind("..", 0) == 0 ? std::string() : name;
    }
    std::error_code ec;
    const fs::path home = fs::weakly_canonical(Home(), ec);
    // The name itself is not followed: a file of the home kept elsewhere through a link is
    // still the home's.
    const fs::path named = fs::absolute(path, ec);
    const fs::path full = fs::weakly_canonical(named.parent_path(), ec) / named.filename();
    if (ec) return {};
    const fs::path relative = full.lexically_relative(home);
    // An empty result, as for another root, or one that climbs out with "..", lies outside the
    // home; for a home /h, the path /h/Data/x gives "Data/x".
    if (relative.empty() || relative.native().rfind("..", 0) == 0) return {};
    return relative.string();
}
}  // namespace

void AddStartupNotice(std::string text) {
    Notices().push_back(std::move(text));
}

std::vector<std::string> TakeStartupNotices() {
    std::vector<std::string> taken;
    // Swapping takes every notice at once, so a second call returns an empty list.
    taken.swap(Notices());
    return taken;
}

RepairedFile RepairDamagedFile(const std::string& path) {
    RepairedFile repaired;
    repaired.aside = KeepAside(path, &repaired.asideError);
    std::error_code ec;
    if (!repaired.aside.empty()) repaired.aside = fs::absolute(repaired.aside, ec).lexically_normal().string();
    // Nothing is restored over a file that could not be moved aside, so the damaged bytes are
    // never lost.
    if (repaired.aside.empty()) {
        GetAppLog().WriteLog("RepairDamagedFile: %s could not be kept aside", path.c_str());
        return repaired;
    }
    repaired.restored = RestoreShippedFile(path);
    return repaired;
}

namespace {
// The shipped file put at the end of the link at `path` (`target`), where nothing is.
bool SeedThroughLink(const std::string& path, const std::string& target, std::string* error) {
    // A link is only filled when nothing is at its end, so an existing target is never replaced.
    if (SomethingAt(target)) {
        *error = target + " is there";
        return false;
    }
    std::string bytes;
    const std::string shipped = ShippedFilePath(path);
    // This fails when the file lies outside the home or no resources directory is known, because
    // then no shipped path exists.
    return !shipped.empty() && ReadWholeFile(shipped, bytes, error) && WriteFileAtomic(path, bytes, error);
}
}  // namespace

bool RestoreShippedFile(const std::string& path) {
    const std::string relative = UnderHome(path);
    // This reason is the one logged when the path lies outside the home, since neither seeding
    // call runs then.
    std::string error = "not in the home";
    const std::string target = LinkTarget(path);
    const bool restored = !relative.empty() &&
                          (target.empty() ? platform::SeedOneFile(fs::path(path).is_relative() ? "." : Home(),
                                                                  platform::InstalledResourcesDir(),
                                                                  relative, &error)
                                          : SeedThroughLink(path, target, &error));
    if (!restored)
        GetAppLog().WriteLog("RestoreShippedFile: %s not restored: %s", path.c_str(), error.c_str());
    return restored;
}

std::string ShippedFilePath(const std::string& path) {
    const std::string relative = UnderHome(path);
    const std::string resources = platform::InstalledResourcesDir();
    if (relative.empty() || resources.empty()) return {};
    return (fs::path(resources) / relative).string();
}

namespace {
// Why the file at `path` could not be read, naming the link's target where that is why.
std::string ReadReason(int err, const std::string& target) {
    const std::string link = LinkErrorReason(target, err);
    // A reason about the link's target takes precedence; otherwise the plain read reason for the
    // error number is used.
    return link.empty() ? FileErrorReason(err, FileAccess::Read) : link;
}
}  // namespace

std::string RepairNotice(const std::string& what, const std::string& path,
                         const RepairedFile& repaired, const std::string& kept, int unreadable,
                         const std::string& target) {
    std::error_code ec;
    const fs::path full = fs::absolute(path, ec);
    const std::string shown = ec ? path : full.lexically_normal().string();
    // A non-zero `unreadable` gives the read-failure wording with its reason; zero gives the
    // damaged-file wording.
    std::string text = unreadable ? what + "无法读取：\n" + shown + "\n原因：" + ReadReason(unreadable, target) + "\n"
                                  : what + "已损坏，无法读取：\n" + shown + "\n";
    if (!repaired.aside.empty()) text += "原文件已另存为：\n" + repaired.aside + "\n";
    // Either the sentence that the shipped copy is now in use, or the caller's text about what was
    // kept.
    text += repaired.restored ? "已换用安装时附带的" + what + "。" : kept;
    return text;
}

StandIn StandInForHomeFile(const std::string& path, const XmlLoadReport& report,
                           const HomeFileWords& words,
                           const std::function<bool(const std::string&)>& load,
                           const std::function<bool(const std::string&)>& loadInstead) {
    StandIn s;
    s.repaired.asideError = report.asideError;
    s.held = report.held;
    std::error_code ec;
    if (!report.aside.empty()) {
        s.repaired.aside = fs::absolute(report.aside, ec).lexically_normal().string();
        s.loaded = RestoreShippedFile(path) && load(path);
        // It counts as restored only when the shipped copy was put back and also loaded.
        s.repaired.restored = s.loaded;
    } else if (!s.held) {
        GetAppLog().WriteLog("StandInForHomeFile: %s could not be kept aside", path.c_str());
    }
    std::string kept;
    if (!s.loaded) {
        // With no shipped path the loader is given an empty name.
        s.instead = loadInstead(ShippedFilePath(path));
        // Nothing was set aside, so the original still occupies the file's place.
        s.inTheWay = s.repaired.aside.empty();
        const std::string what = s.instead ? "本次运行使用安装时附带的" + words.content + "。" : words.without;
        const std::string changes =
            s.instead || words.keepsChanges ? words.content + "的改动暂时只保存在程序中，" : "";
        // Three outcomes: set aside but not reloaded states only what is used now; held keeps the
        // original or link as it was and asks at exit; an original that could not be moved aside
        // gives the reason and retries at exit.
        if (!s.inTheWay)
            kept = what;
        else if (s.held)
            kept = (IsSymlink(path) ? "链接保持原样，" : "原文件保持原样，") + what +
                   (changes.empty() ? "" : changes + "退出时会询问是否保存。");
        else
            kept = "原文件无法另存（" + FileErrorReason(report.asideError) + "），" + what +
                   (changes.empty() ? "" : changes + "退出时会再次尝试保存。");
    }
    s.notice = RepairNotice(words.what, path, s.repaired, kept,
                            report.result == XmlLoadResult::Unreadable ? report.readError : 0, report.target);
    return s;
}

std::string SaveFailureReason(const std::string& path, int err, bool held, int readError) {
    // A link that leads nowhere is why, whatever else: nothing is written through it then.
    const std::string target = LinkTarget(path);
    // A link pointing at nothing is reported before any other reason.
    if (!target.empty() && !SomethingAt(target)) return LinkErrorReason(target, ENOENT);
    if (held)
        return "未能读取（" + ReadReason(readError, target) +
               "），为免覆盖没有写入；选择重试会重新读取该文件，再写入本次运行的改动";
    // Without an error number only a generic write error can be named.
    if (err == 0) return "写入出错";
    return FileErrorReasonAt(path, err);
}

bool HomeIsWritable(const std::string& home, std::string* reason) {
    for (const fs::path& dir : {fs::path(home), fs::path(home) / "Data" / "training"}) {
        std::error_code ec;
        // A missing directory is skipped rather than counted as a failure.
        if (!fs::is_directory(dir, ec)) continue;  // made by the first save that needs it
        int errorCode = 0;
        if (!CanCreateFilesIn(dir.string(), &errorCode)) {
            if (reason) *reason = FileErrorReason(errorCode);
            return false;
        }
    }
    return true;
}

std::string HomeFailureText(const platform::HomeFailure& failure) {
    std::string reason;
    struct stat st {};
    // The checks run in order: a file under the home's name when creating it, a permission error
    // when entering it, then any other error number, and last a bare "cannot enter" or "cannot
    // create".
    if (!failure.entering && ::stat(failure.home.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
        reason = "同名的是一个文件，不是文件夹";
    else if (failure.entering && (failure.errorCode == EACCES || failure.errorCode == EPERM))
        reason = "没有进入该文件夹的权限";
    else if (failure.errorCode != 0)
        reason = FileErrorReason(failure.errorCode, failure.entering ? FileAccess::Read : FileAccess::Write);
    else
        reason = failure.entering ? "无法进入" : "无法创建";
    // The text names the home and the reason, says the program cannot start without it, and points
    // to the environment variable that chooses another directory.
    return std::string("数据目录") + (failure.entering ? "无法进入" : "无法创建") + "：\n" + failure.home +
           "\n原因：" + reason +
           "\nTarrow 的设置、行情数据和交易记录都保存在这个目录中，没有它程序无法启动。"
           "\n请解决上述问题，或用环境变量 TARROW_HOME 指定另一个目录，然后重新启动。";
}

void ShowHomeFailure(const platform::HomeFailure& failure) {
    // The error box has no owner window, since none may exist yet at start-up.
    const std::string text = HomeFailureText(failure);
    ::MessageBox(nullptr, text.c_str(), "Tarrow 无法启动", MB_OK | MB_ICONERROR);
}
