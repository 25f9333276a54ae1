#pragma once
// What the paint manager's sources share beyond its header: the state every manager of the
// process shares, and the record of a control's timer.
#include "windowless/PaintManager.h"

namespace WinlessUI {

// One per process: the module, where skins are read from, the default font, the colour
// adjustment and the managers alive.
struct PaintManagerProcessState {
    void* module = nullptr;
    bool moduleSet = false;
    void* resourceModule = nullptr;
    CUIString resourcePath;
    CUIString zipName;
    bool cachedZip = false;
    ZipHandle sharedZip = nullptr;
    std::vector<unsigned char> archiveBytes;  // kept for the life of the process
    CUIString defaultFontName;
    CUIPtrArray liveManagers;
    short hue = 180, saturation = 100, lightness = 100;
};
PaintManagerProcessState& ProcessWide();

// A control's timer: its key, and the host window's timer standing for it.
struct PaintManagerTimer {
    CControlUI* pSender;
    UINT nLocalID;
    HWND hWnd;
    UINT uWinTimer;
    bool bKilled;
};

}  // namespace WinlessUI
