#pragma once
// The about dialog (command 41001 of the main frame) and the placeholder window that marks
// an area reserved for a future order-entry panel.
#include <string>

#include "platform/Wnd.h"
#include "ui/dialog/DlgTemplate.h"

// A skinned dialog of the "DlgAbout" element of DlgConfig.xml (size, colours, title, close
// cross, texts and buttons), topmost and centred on the screen, with the running program's
// version painted under the title.
class CDlgTrainingAbout : public CDlgTemplate {
public:
    // The size it keeps when the skin gives none.
    static constexpr int kDefaultWidth = 400;
    static constexpr int kDefaultHeight = 300;
    explicit CDlgTrainingAbout(CWnd* parent = nullptr) : CDlgTemplate(parent) {}
    // "%d.%d.%d" of the version block of the running program's file; empty when it has none.
    static std::string VersionText();
    // Where a dialog of size (w, h) goes on a screen of size (sw, sh): centred.
    static CPoint CentredOrigin(int sw, int sh, int w, int h);

    void LoadSkin() override { LoadSkinNode("DlgAbout"); }
    // Reads the version, places the dialog (its size kept, topmost, centred, not activated)
    // and creates the skin's controls.
    void BuildControls() override;
    // The title and the skin's texts, then the version line.
    void DrawTitle(CDC* dc) override;
    // The box the version line is drawn in, in client coordinates.
    CRect VersionBox() const;

    std::string m_strVersion;
};

class CTestWnd : public CWnd {
public:
    using CWnd::Create;
    // A visible child with an empty caption and rectangle, control id 1334.
    BOOL Create(CWnd* parent);
    void OnPaint() override;
};
