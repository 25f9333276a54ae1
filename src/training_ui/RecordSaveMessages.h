#pragma once
// The trader hears at once of a record file save that failed (an order, a session's start,
// end or resume, a revealed bar): a message box over the active window names the file and
// the reason. Installed once by the application (and by tests that want the box).
void InstallRecordSaveMessages();
