// A chart's drawing-tool file read from arbitrary bytes (damaged, cut short or edited by
// hand): every tool it gives is placed on a chart and its figure built, and what is written
// back reads back to the same file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "FakeChart.h"
#include "FuzzScratch.h"
#include "drawtools/AssistLines.h"
#include "drawtools/ToolFile.h"

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

FakeChart& Chart() {
    static FakeChart chart;
    return chart;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzScratch& scratch = FuzzScratch::Get();
    const std::string path = scratch.Write("1_600000_4001.xml", data, size);
    std::vector<std::shared_ptr<CRecRgnLines>> tools;
    ToolFileInfo info;
    std::string aside;
    const ToolFileLoad result = LoadToolFile(path, tools, &info, &aside);
    if (result != ToolFileLoad::Ok) {
        if (!tools.empty()) Fail("tools from a file that did not load");
        if (result == ToolFileLoad::Damaged && aside.empty()) Fail("a damaged file was not kept aside");
        return 0;
    }
    FakeChart& chart = Chart();
    for (const auto& tool : tools) {
        if (!tool) Fail("a null tool");
        tool->m_pOwner = &chart;
        tool->m_nPaneIndex = tool->m_strChart == "VOL" ? 1 : 0;
        tool->BuildFigure();
        tool->m_pOwner = nullptr;
    }
    // What a save writes reads back to the same file.
    const std::string first = ToolFileText(info, tools);
    const std::string again = scratch.Put("again.xml", first.data(), first.size());
    std::vector<std::shared_ptr<CRecRgnLines>> back;
    ToolFileInfo backInfo;
    if (LoadToolFile(again, back, &backInfo) != ToolFileLoad::Ok) Fail("a saved file does not load");
    if (back.size() != tools.size()) Fail("tools were lost");
    if (ToolFileText(backInfo, back) != first) Fail("a saved file reads back differently");
    return 0;
}
