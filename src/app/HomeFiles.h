#pragma once
// What the start finds wrong with the home, told to the user once the window is up: a home
// that cannot be written, a damaged file that was set aside and replaced by the shipped one.
#include <functional>
#include <string>
#include <vector>

#include "foundation/XmlFile.h"
#include "home/ProgramDir.h"

// Messages for the user gathered during start-up (UI thread); the application shows them
// once its main window is up.
void AddStartupNotice(std::string text);
std::vector<std::string> TakeStartupNotices();

struct RepairedFile {
    std::string aside;      // where the damaged file went; empty when it could not be moved
    bool restored = false;  // the shipped file took its place
    int asideError = 0;     // why it could not be moved (the system's error number)
};
// A file of the home (the program directory) that does not parse or cannot be read (`path`
// absolute or relative to the current directory): kept aside as "<name>.bad-<time>" so
// nothing of it is lost, and replaced by the file of that name the installation ships, when
// there is one.
RepairedFile RepairDamagedFile(const std::string& path);
// The second half of that, for a loader that kept the file aside itself: the shipped file
// of that name takes the place of the one set aside. False when none is shipped. Where
// `path` is a symbolic link (whose file went aside), the link stays and the shipped file is
// put at its end.
bool RestoreShippedFile(const std::string& path);
// Where the installation keeps the file it ships for the home's file `path`; empty when the
// path lies outside the home or nothing is installed.
std::string ShippedFilePath(const std::string& path);
// The message for such a file: `what` names it for the user ("指标公式文件"), `kept` says
// what the program does when no shipped file took its place. With `unreadable` (the
// system's error number) the file could not be read at all, and the message says why;
// `target` is where the link at `path` led, when it was one (LinkTarget).
std::string RepairNotice(const std::string& what, const std::string& path,
                         const RepairedFile& repaired, const std::string& kept, int unreadable = 0,
                         const std::string& target = {});

// How the run goes on without a home file its loader could not take: one that is damaged
// or cannot be read (`report`; kept aside already where that could be done).
struct HomeFileWords {
    std::string what;     // the file, for the user ("指标公式文件")
    std::string content;  // what it holds, as the exit's question names it ("指标公式")
    std::string without;  // what the run does when nothing of the installation's took its place
    bool keepsChanges = false;  // the run keeps what the user changes even then
};
struct StandIn {
    RepairedFile repaired;
    bool loaded = false;    // the shipped file took the place of the one set aside, and loaded
    bool instead = false;   // the run has the installation's copy in memory
    bool inTheWay = false;  // the file is still there: each save sets it aside first
                            // (SetAsideFileInTheWay) and never writes over it
    bool held = false;      // ... and it may be a good one (XmlLoadReport::held): no save
                            // may set it aside or write until the user says so
    std::string notice;     // for AddStartupNotice
};
// The shipped file takes the place of one set aside and `load(path)` loads it; otherwise
// `loadInstead(source)` gives the run the installation's copy (`source`, its path; empty
// when none is installed) without moving anything there. The notice names the file, the
// reason it could not be read, where it went or why it could not be moved, and what the
// run does.
StandIn StandInForHomeFile(const std::string& path, const XmlLoadReport& report,
                           const HomeFileWords& words,
                           const std::function<bool(const std::string&)>& load,
                           const std::function<bool(const std::string&)>& loadInstead);

// Why a save of the home file `path` did not reach it, for the exit's question: from the
// system's error number `err` (LastWriteError); where the file is reached through a link,
// naming what is wrong at its end (nothing there, a folder) or the place there that refused
// the write (FileErrorReasonAt). A save held back (StandIn::held) says that the file could
// not be read (`readError`) and is not written over, and that 重试 reads it again.
std::string SaveFailureReason(const std::string& path, int err, bool held = false, int readError = 0);

// Whether files can be made in the home (and its record folder); false with the reason in
// the user's words.
bool HomeIsWritable(const std::string& home, std::string* reason);

// What the user reads when the home cannot be made or entered (PrepareProgramDir): the
// folder, what could not be done and why, in the program's words.
std::string HomeFailureText(const platform::HomeFailure& failure);
// Shows it in a message box, for a start from the desktop's menu, which has no terminal for
// the line on stderr. The box needs no window and no application object, only the toolkit
// (platform::Initialize).
void ShowHomeFailure(const platform::HomeFailure& failure);
