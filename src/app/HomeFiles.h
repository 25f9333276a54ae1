#pragma once
// What the start finds wrong with the home, told to the user once the window is up: a home
// that cannot be written, a damaged file that was set aside and replaced by the shipped one.
#include <string>
#include <vector>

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
// of that name takes the place of the one set aside. False when none is shipped.
bool RestoreShippedFile(const std::string& path);
// Where the installation keeps the file it ships for the home's file `path`; empty when the
// path lies outside the home or nothing is installed.
std::string ShippedFilePath(const std::string& path);
// The message for such a file: `what` names it for the user ("指标公式文件"), `kept` says
// what the program does when no shipped file took its place. With `unreadable` (the
// system's error number) the file could not be read at all, and the message says why.
std::string RepairNotice(const std::string& what, const std::string& path,
                         const RepairedFile& repaired, const std::string& kept, int unreadable = 0);

// Whether files can be made in the home (and its record folder); false with the reason in
// the user's words.
bool HomeIsWritable(const std::string& home, std::string* reason);
