// The workspace layout reader (".xlay") on arbitrary bytes, as a damaged or hand-edited
// file gives them: the tree is built with the program's own window types, laid out in a
// window, and either refused as a whole or written back as a file that reads back to the
// same file.
#include <tinyxml2.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "FuzzScratch.h"
#include "chart/KlineChartWnd.h"
#include "drawtools/KlineDrawTools.h"
#include "formula/YBIndClass.h"
#include "foundation/CommonColors.h"
#include "foundation/XmlFile.h"
#include "platform/App.h"
#include "ui/CommonVar.h"
#include "ui/element/ElementHost.h"
#include "ui/element/ElementWnd.h"
#include "ui/grid/ReportWnd.h"
#include "ui/layout/LayoutManager.h"
#include "training_ui/TrainingAssistWnd.h"
#include "training_ui/TrainingKlineWnd.h"
#include "training_ui/TrainingReportWnd.h"

namespace {

[[noreturn]] void Fail(const std::string& text, const char* what) {
    std::fprintf(stderr, "%s\n--- written:\n%s\n", what, text.c_str());
    std::abort();
}

// A top-level window holding a layout tree, as the workspace view does.
class Host : public CWnd, public CElementHost {
public:
    Host() {
        CreateEx(0, nullptr, "fuzz", WS_OVERLAPPED, CRect(0, 0, 1000, 600), nullptr, 0);
        m_root = std::make_unique<CLayoutManager>(this, nullptr);
    }
    ~Host() override {
        m_root.reset();
        if (m_hWnd) DestroyWindow();
    }
    CLayoutManager& Root() { return *m_root; }
    CWnd* GetHostWnd() override { return this; }
    int IsHostActive() const override { return 1; }
    CElementWnd* GetActiveElement() const override { return m_active; }
    void SetActiveElement(CElementWnd* e) override { m_active = e; }
    CElementWnd* GetSoloWindow() const override { return m_solo; }
    void SetSoloWindow(CElementWnd* e) override { m_solo = e; }
    void SetLayoutModified() override {}
    void RecalcLayout() override {
        CRect rc;
        GetClientRect(&rc);
        m_root->Recalc(rc);
    }
    std::string GetWorkspaceKey() const override { return "fuzz"; }
    int IsThinSplitter() const override { return 0; }

private:
    std::unique_ptr<CLayoutManager> m_root;
    CElementWnd* m_active = nullptr;
    CElementWnd* m_solo = nullptr;
};

void SetUpOnce() {
    static bool done = [] {
        static int argc = 1;
        static char name[] = "fuzz_layout";
        static char* argv[] = {name, nullptr};
        platform::Initialize(argc, argv);
        CommonVar* var = GetCommonVar();
        var->Init();
        SetDefaultCommonColours(var->Colors());
        {
            CDC dc;
            dc.CreateCompatibleDC(nullptr);
            var->MeasureFonts(&dc);
        }
        GetYBIndClass()->Read(std::string(TARROW_SOURCE_DIR) + "/resources/Sys.xml");
        CYBIndClass::SetUp();
        RegisterGridElementTypes();
        RegisterTrainingElementTypes();
        RegisterChartElementTypes();
        InstallKlineDrawTools();
        RegisterTrainingPanelTypes();
        RegisterTrainingChartTypes();
        return true;
    }();
    (void)done;
}

// Reads the text into the host's tree; false when the file is refused.
bool Load(Host& host, const char* text, size_t size) {
    tinyxml2::XMLDocument doc;
    if (ParseXmlText(doc, std::string(text, size)) != XmlLoadResult::Ok || !doc.RootElement())
        return false;
    CLayoutManager& root = host.Root();
    root.ReadViewProp(doc.RootElement()->FirstChildElement("ViewProp"));
    try {
        root.Load(doc.RootElement());
    } catch (const CLayoutError&) {
        root.Clear();
        return false;
    }
    return true;
}

// The file's bytes as the workspace writes them: declared gb2312 and stored in GBK by the
// same save the program uses (a document printed as it stands is UTF-8 under that
// declaration, which reads back as other characters).
std::string Save(Host& host) {
    tinyxml2::XMLDocument doc;
    AddXmlDeclaration(doc);
    tinyxml2::XMLElement* view = doc.NewElement("view");
    doc.InsertEndChild(view);
    host.Root().WriteViewProp(view->InsertNewChildElement("ViewProp"));
    host.Root().Save(view);
    FuzzScratch& scratch = FuzzScratch::Get();
    scratch.Clear();
    const std::string path = scratch.File("layout.xlay");
    std::string error;
    if (!SaveXmlFile(doc, path, &error)) {
        tinyxml2::XMLPrinter printer;
        doc.Print(&printer);
        Fail(printer.CStr(), ("a loaded layout cannot be saved: " + error).c_str());
    }
    return FuzzScratch::Read(path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetUpOnce();
    // The widgets of the windows the earlier runs destroyed: no loop runs here to delete
    // them, and a run leaves a few hundred bytes of each behind otherwise.
    platform::DeleteDestroyedWindows();
    std::string first;
    {
        Host host;
        if (!Load(host, reinterpret_cast<const char*>(data), size)) return 0;
        host.RecalcLayout();
        host.Root().AttachAll();
        platform::ProcessPendingEvents();
        host.Root().DetachAll();
        first = Save(host);
    }
    Host again;
    if (!Load(again, first.data(), first.size())) Fail(first, "a written layout is refused");
    const std::string second = Save(again);
    if (second != first) Fail(second, "a written layout reads back differently");
    return 0;
}
