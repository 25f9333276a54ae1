#pragma once
// What the start finds wrong with the home, told to the user once the window is up: a home
// that cannot be written.
#include <string>
#include <vector>

// Messages for the user gathered during start-up (UI thread); the application shows them
// once its main window is up.
void AddStartupNotice(std::string text);
std::vector<std::string> TakeStartupNotices();

// Whether files can be made in the home (and its record folder); false with the reason in
// the user's words.
bool HomeIsWritable(const std::string& home, std::string* reason);
