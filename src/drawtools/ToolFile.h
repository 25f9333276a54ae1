#pragma once
// The file of one chart's drawings: "Data/Tools/<market>_<code>_<type*1000+period>.xml",
// GBK, declared gb2312, root "_Tarrow_DrawTool" with one "ToolsInfo" holding one
// "element" per tool in drawing order. Saves are atomic; a file that cannot be read as
// such is kept aside under another name (never overwritten by the next save), and one that
// cannot be read at all now is held (never written while it is).

#include <memory>
#include <string>
#include <vector>

class CRecRgnLines;

struct ToolFileInfo {
    int station = 0;   // market number
    std::string code;  // security code
    int dataType = 0;
    int period = 0;
};

// "%d_%s_%d.xml" of market, code and dataType * 1000 + period; empty (and a log line)
// when the code cannot be part of a file name (MakeFileName): such a chart keeps no
// drawings.
std::string ToolFileName(int market, const std::string& code, int dataType, int period);

enum class ToolFileLoad { Ok, Missing, Damaged, Held };

// Reads the tools of a file in order (a version handed to the write-behind and not yet
// written is read instead of the disk's); elements of unknown types are skipped. A damaged
// file (not XML, or without the root and "ToolsInfo"), a folder or a pipe of that name is
// renamed aside (`keptAside` receives the new name) and gives no tools.
// A file that is there but cannot be read for anything but what it holds (a permission
// refused, a disk gone or not answering, a link that leads nowhere: MayBeGoodFile; a
// passing error is tried again first) is Held, the system's error number in `readError`: it
// stays as it is, and no save writes it (SaveToolFile, SaveToolFileBehind) until a load or
// ReadHeldToolFileAgain reads it. Its drawings of this run wait for it meanwhile (each save
// refused keeps them): a load of the held file gives them as its tools, and the load that
// reads it gives the file's tools followed by them and hands both to the write-behind.
ToolFileLoad LoadToolFile(const std::string& path, std::vector<std::shared_ptr<CRecRgnLines>>& tools,
                          ToolFileInfo* info = nullptr, std::string* keptAside = nullptr,
                          int* readError = nullptr);

// Whether the file is held (LoadToolFile), with why it could not be read in `readError`.
bool IsToolFileHeld(const std::string& path, int* readError = nullptr);

// For a chart that shows the drawings of a held file already: the file read again. Held
// while it still cannot be read (nothing changes); otherwise the hold ends and `tools`
// receives the file's own tools (none where it is missing, or damaged and renamed aside):
// the caller saves them with its drawings. Until a save does, the drawings that waited stay
// kept, and a load gives them as for a held file.
ToolFileLoad ReadHeldToolFileAgain(const std::string& path, std::vector<std::shared_ptr<CRecRgnLines>>& tools,
                                   int* readError = nullptr);

// The tools drawn over a held file, kept to wait for it in place of those kept before;
// false, nothing kept, when the file is not held.
bool KeepToolsForHeldFile(const std::string& path, const ToolFileInfo& info,
                          const std::vector<std::shared_ptr<CRecRgnLines>>& tools);

// The file's bytes for the tools (an empty list gives an empty "ToolsInfo").
std::string ToolFileText(const ToolFileInfo& info, const std::vector<std::shared_ptr<CRecRgnLines>>& tools);

// Writes the tools now; the directory is created. A held file is not written (false): the
// tools, which the caller had read from it, wait to take its place once a load reads it.
bool SaveToolFile(const std::string& path, const ToolFileInfo& info,
                  const std::vector<std::shared_ptr<CRecRgnLines>>& tools,
                  std::string* error = nullptr);

// Serialises the tools here and hands the bytes to the program's write-behind, which
// writes them atomically on its own thread (a failure is logged and reported by
// ReportToolFileErrors' sink). False for a held file: nothing is written, and the tools
// wait for it as SaveToolFile's do, in place of what waited before.
bool SaveToolFileBehind(const std::string& path, const ToolFileInfo& info,
                        const std::vector<std::shared_ptr<CRecRgnLines>>& tools);
