#pragma once
// Crash-safe file replacement. Every file the program rewrites goes through here: the new
// bytes land in a temporary file beside the target, are flushed to disk and then renamed
// over it, so a failed or interrupted write never destroys the previous contents.
//
// The temporary file is ".<target name>.tmp-XXXXXX" (six characters of mkstemp's) and is
// held under an exclusive flock from its creation until it has been renamed; a process
// killed in between leaves it unheld, and RemoveStaleAtomicTemps takes it away.

#include <cerrno>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tinyxml2 {
class XMLDocument;
}

// Writes `bytes` to `path` atomically (temporary file in the same directory, fsync,
// rename, fsync of the directory). Missing parent directories are created. A symbolic link
// at `path` stays as it is: the file at the end of its chain (LinkTarget) is the one written,
// through a temporary file in that file's own folder, which must exist (a folder a link
// leads into may be that of a disk not mounted now, and is never made). On failure
// the old file, if any, is untouched, no temporary file is left behind, and `error`
// (when given) receives a readable reason and `errorCode` the system's error number. An
// existing file's permission bits are kept. A plain file that already holds exactly these
// bytes is left in place and only flushed (it and its directory), which makes it as sure
// to be on the disk as a new one.
// A file this user may not write is kept as it is, and the write fails with EACCES: the
// rename would get past the file's own permission, which is the owner's word that it stays.
// The new file keeps the old one's owner and group where the system lets this user give
// them (a shared disk's file stays its group's), and its permission bits, or takes `mode`
// where one is given (kKeepFileMode: none); a failed write changes neither.
inline constexpr int kKeepFileMode = -1;
bool WriteFileAtomic(const std::string& path, std::string_view bytes, std::string* error = nullptr,
                     int* errorCode = nullptr, int mode = kKeepFileMode);
// The same with the file's bytes given in pieces, written one after the other.
bool WriteFileAtomic(const std::string& path, std::span<const std::string_view> parts,
                     std::string* error = nullptr, int* errorCode = nullptr,
                     int mode = kKeepFileMode);

// The same with the bytes made while the file is written: `produce` hands them to the sink
// it is given piece by piece, each written before the next is made, so a file of any size
// takes no more memory than its largest piece. The sink returns false once a write has
// failed (`produce` should then stop); `produce` returns false to give the save up. Either
// way the old file stays as it was.
using AtomicFileSink = std::function<bool(std::string_view piece)>;
bool WriteFileAtomic(const std::string& path,
                     const std::function<bool(const AtomicFileSink& write)>& produce,
                     std::string* error = nullptr, int* errorCode = nullptr);

// Appends the pieces to `path` (created when missing) and hands them to the system: a
// process killed once this returns true keeps them. A failed append cuts the file back to
// the length it had, so a torn piece never stays in front of later appends.
bool AppendToFile(const std::string& path, std::span<const std::string_view> parts,
                  std::string* error = nullptr, int* errorCode = nullptr);

// The system's error number of the calling thread's last atomic write, append or KeepAside,
// 0 when it succeeded. For callers whose file goes through layers that only say whether
// it was written (an XML save), to tell the user why it was not.
int LastWriteError();

// Whether a new file can be made in the folder `dir` (tried with a temporary one, which
// goes again); false with the system's error number.
bool CanCreateFilesIn(const std::string& dir, int* errorCode = nullptr);

// Where the symbolic link at `path` leads: the end of its chain, each link's text read
// relative to the folder that holds that link, whether anything is there or not. Empty when
// `path` is no link (or nothing is there); empty with ELOOP in `errorCode` when the chain
// does not end (a loop, or more links than the system follows).
std::string LinkTarget(const std::string& path, int* errorCode = nullptr);

// Whether the system's error number tells of a passing want of the system's, not of the
// file: too many files open (in the process or the system), memory short, a call
// interrupted, a resource not available for the moment. Tried again, the same call may
// well succeed.
bool IsPassingError(int errorCode);
// Whether it tells of a disk that did not answer (an I/O error, a network or USB disk gone
// for a moment, a stale handle of a network file system): it says nothing of the file,
// which may read well once the disk answers again.
bool IsDiskNotAnsweringError(int errorCode);
// Whether a read that failed so may succeed later, of a file that may be a good one: one
// of the two above. Such a file is never judged damaged or unreadable for it.
bool MayReadLater(int errorCode);

// Why a file could not be read or written, in the words of the program's messages ("磁盘空间已满"
// for ENOSPC, "同名的是一个文件夹，不是文件" for EISDIR, "没有读取权限" or "没有写入权限"
// for EACCES, ...), from the system's error number; every error the user can meet has words
// of its own, any other is told by its number ("写入出错（错误 122）").
enum class FileAccess { Read, Write };
std::string FileErrorReason(int errorCode, FileAccess access = FileAccess::Write);
// The reason when the file was reached through a symbolic link that led to `target`
// (LinkTarget): the target is not there ("链接指向的文件不存在：<target>") or is a folder
// ("链接指向的是一个文件夹，不是文件：<target>"). Empty for another error, or no target.
std::string LinkErrorReason(const std::string& target, int errorCode);
// FileErrorReason of a write to `path`, or LinkErrorReason where `path` is such a link.
// Where `path` is a link that leads to a file, the reason names the place that refused the
// write, which is not the link's: the file at its end where that file may not be written,
// its folder otherwise.
std::string FileErrorReasonAt(const std::string& path, int errorCode);

// Flushes the folder that holds `path` at once, even while a batch is open: for a step that
// must not reach the disk before a file's new name does (emptying a journal the file now
// holds).
void FlushFolderOf(const std::string& path);

// While one of these lives on a thread, the atomic writes of that thread leave their
// directory flushes to it, and it flushes each directory once when it ends: a series of
// saves (the program's exit) pays one directory flush per folder instead of one per file.
// A folder is one folder however it is spelled ("." and its full path are the same).
// Until then a crash keeps the previous version of a replaced file, never a broken one.
class CAtomicWriteBatch {
public:
    CAtomicWriteBatch();
    ~CAtomicWriteBatch();
    CAtomicWriteBatch(const CAtomicWriteBatch&) = delete;
    CAtomicWriteBatch& operator=(const CAtomicWriteBatch&) = delete;

    // Runs the tasks side by side on up to four threads, the calling thread one of them,
    // and returns when all have ended: the first four tasks start at once, each on a
    // thread of its own (the first on the calling thread), and a thread that is done takes
    // the next task not yet started, in the order given (the big ones first, then). The
    // atomic writes of every task leave their directory flushes to this batch, as the
    // writes of the thread that opened it do. Independent files are made and flushed side
    // by side this way, so the disk's flushes overlap instead of queueing. When a thread
    // cannot be started its tasks run on the thread that would have started it. An
    // exception of a task comes out here after all have ended (the first in task order).
    void RunInParallel(const std::vector<std::function<void()>>& tasks);

private:
    struct Folder {
        std::string path;
        unsigned long long device = 0, inode = 0;  // 0/0: not found, compared by spelling
    };
    CAtomicWriteBatch* m_pOuter;
    std::mutex m_lock;  // guards m_dirs, which the tasks of RunInParallel add to
    std::vector<Folder> m_dirs;
    friend struct AtomicWriteBatchAccess;
};

// Prints the document as it stands (declaration, BOM and all) and writes the text
// atomically. No encoding conversion happens here; see XmlFile.h for GBK documents.
bool SaveXmlAtomic(tinyxml2::XMLDocument& doc, const std::string& path,
                   std::string* error = nullptr);

// Renames a file that could not be parsed (or read) to "<name>.bad-<yyyymmdd-hhmmss>" (with
// a numeric suffix when that name is taken) so the next save cannot overwrite what the
// user may still want to recover; a folder of that name is renamed the same way, with all
// it holds. Returns the new path; empty when the file does not exist or could not be
// renamed, with the system's error number in `errorCode`.
// A symbolic link is the user's and stays: the plain file it leads to goes aside in its own
// folder (where the next save writes the new one). A link that leads to a folder, or to
// anything but a plain file, goes aside itself, so that nothing of the user's is moved
// through it; one that leads nowhere is left as it is (ENOENT).
std::string KeepAside(const std::string& path, int* errorCode = nullptr);

// Whether anything is at `path`, a folder, a file that cannot be looked at and a symbolic
// link that leads nowhere included.
bool SomethingAt(const std::string& path);
// The guard of a save to `path` where a file the run could not take may still be
// (`inTheWay`, set when it could not be kept aside at start): that file is never written
// over, whatever made it so (a folder, another user's file, a damaged one). It goes aside
// first, with all it holds (its new name in `aside`), and `inTheWay` is cleared. False,
// with the system's error number in `errorCode` and LastWriteError, while it cannot be
// moved: the save must wait. So it must while `path` is a symbolic link that leads nowhere
// (ENOENT): whatever comes to be at its end was not taken either.
bool SetAsideFileInTheWay(const std::string& path, bool& inTheWay, std::string* aside = nullptr,
                          int* errorCode = nullptr);

// Removes what interrupted atomic writes left under `dir` (sub-folders included, symbolic
// links to folders not followed): files with the temporary name that no writer holds. A
// temporary file another thread or process is writing is held, and stays. A symbolic link
// under `dir` that leads to a file has that file's own temporary files looked for in the
// folder that holds it (where its saves write them). Returns the number removed.
int RemoveStaleAtomicTemps(const std::string& dir);

// The error of a name that is there but is no plain file and no folder: a pipe, a device, a
// socket. The system has no number of its own for it; ENOSTR, which no call of this system
// gives for a file, stands for it.
inline constexpr int kNotAFileError = ENOSTR;

// Reads a whole file. False (and `error`, and the system's error number in `errorCode`)
// when it cannot be opened or read. An error a later read may not meet (MayReadLater) is
// tried again a few times, a moment apart, before it is given. Only a plain file is read,
// and never waited for: a folder gives EISDIR, anything else that is no plain file (a pipe,
// a device) kNotAFileError, neither of them opened where that can be told first.
bool ReadWholeFile(const std::string& path, std::string& out, std::string* error = nullptr,
                   int* errorCode = nullptr);

namespace atomic_file_testing {
// Called with each temporary file's path right after it is made (locked false) and once
// it is held (locked true); null for none.
void SetTempFileHook(void (*hook)(const std::string& temp, bool locked));
// Directory flushes made so far by this process.
int DirectorySyncCount();
// Makes WriteFileAtomic and AppendToFile fail as a full or read-only disk would: the hook is
// asked for each file written and returns the error number to fail with, or 0 to write it.
// KeepAside asks it too: a read-only disk renames nothing. Null (the default) for none.
void SetWriteFailureHook(int (*hook)(const std::string& path));
// Makes ReadWholeFile fail as the system refuses a file it may not read (a file of another
// user, with no permission for this one): the hook returns the error number to fail with
// for each attempt to open a file, or 0 to open it. Null (the default) for none.
void SetReadFailureHook(int (*hook)(const std::string& path));
// The same for each read of an opened file's bytes (a disk that stops answering while the
// file is read): the read fails with the error number the hook returns, or goes on at 0.
void SetReadBytesFailureHook(int (*hook)(const std::string& path));
}  // namespace atomic_file_testing
