// ".xlay" files: what is written reads back the same (borders, security, group names,
// sizes, leaf order), readers that take either name of an attribute find it in what we
// write, and damaged files never leave a half-built tree.
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cstring>

#include "common/LayoutTestHost.h"
#include "common/ScratchDir.h"
#include "foundation/XmlFile.h"
#include "ui/grid/ReportWnd.h"

namespace {

std::string SaveTree(CLayoutManager& root) {
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement* view = doc.NewElement("view");
    doc.InsertEndChild(view);
    root.WriteViewProp(view->InsertNewChildElement("ViewProp"));
    root.Save(view);
    tinyxml2::XMLPrinter printer;
    doc.Print(&printer);
    return printer.CStr();
}

void LoadTree(CLayoutManager& root, const std::string& text) {
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.Parse(text.c_str()), tinyxml2::XML_SUCCESS);
    root.ReadViewProp(doc.RootElement()->FirstChildElement("ViewProp"));
    root.Load(doc.RootElement());
}

TEST(LayoutFile, RoundTripKeepsEverythingItWrites) {
    RegisterRecordingElement();
    CLayoutTestHost host;
    CLayoutManager& root = host.Root();
    // (Chart | (Report / Recording)), with sizes, a fixed pane, cutter settings, borders,
    // the layout's security and group.
    ASSERT_TRUE(root.CreateLeafWindow("CKlineChartWnd"));
    ASSERT_TRUE(root.SplitLeaf(1, "CReportWnd", 3));
    ASSERT_TRUE(root.m_pSecond->SplitLeaf(0, "RecordingElement", 0));
    root.m_nFirstSize = 700;
    root.m_nSecondSize = 290;
    root.m_pCutter->m_nHiddenSide = 2;
    root.m_pSecond->m_pSecond->m_nFixedSize = 120;
    root.m_nNextBlockID = 7;
    root.m_bThinSplitter = 1;
    root.m_nChartStyle = 2;
    root.m_code = CIndSecuCode(1, "600000");
    root.m_group.m_nId = (int64_t(-3) << 32) | 0x89ABCDEF;
    root.m_group.m_strClass = "板块";
    root.m_group.m_strGroup = "银行";
    CElementWnd* chart = root.m_pFirst->m_pWnd;
    chart->m_nUuid = 11;
    chart->m_bTopBorder = 0;
    chart->m_bLeftBorder = 1;
    chart->m_bRightBorder = 0;
    chart->m_bBottomBorder = 1;
    chart->m_bHideSelf = 1;
    const std::string first = SaveTree(root);

    CLayoutTestHost other;
    CLayoutManager& back = other.Root();
    LoadTree(back, first);
    // The group's id is written but not read back: the second save writes 0 for it.
    std::string expected = first;
    for (const char* attr : {"dwGroup=\"-1985229329\"", "dwGroup2=\"-3\""}) {
        const std::string name(attr, std::strchr(attr, '=') - attr);
        ASSERT_NE(expected.find(attr), std::string::npos) << attr << "\n" << first;
        expected.replace(expected.find(attr), std::strlen(attr), name + "=\"0\"");
    }
    EXPECT_EQ(SaveTree(back), expected);

    EXPECT_EQ(back.m_bThinSplitter, 1);
    EXPECT_EQ(back.m_nChartStyle, 2);
    EXPECT_EQ(back.m_code.m_nMarket, 1);
    EXPECT_EQ(back.m_code.m_strCode, "600000");
    EXPECT_EQ(back.m_group.m_nId, 0);
    EXPECT_EQ(back.m_group.m_strClass, "板块");
    EXPECT_EQ(back.m_group.m_strGroup, "银行");
    EXPECT_EQ(back.m_nNextBlockID, 7);
    EXPECT_EQ(back.m_nFirstSize, 700);
    EXPECT_EQ(back.m_nSecondSize, 290);
    EXPECT_EQ(back.GetOrientation(), 1);
    EXPECT_EQ(back.m_pCutter->m_nSplitCtrl, 3);
    EXPECT_EQ(back.m_pCutter->m_nStyleEx, 0);
    EXPECT_EQ(back.m_pCutter->m_nHiddenSide, 2);
    EXPECT_EQ(back.m_pSecond->GetOrientation(), 0);
    EXPECT_EQ(back.m_pSecond->m_pSecond->m_nFixedSize, 120);
    // Leaf order and types, including ones this program has no class for yet.
    EXPECT_EQ(back.m_pFirst->m_pWnd->GetTypeName(), "CKlineChartWnd");
    EXPECT_EQ(back.m_pSecond->m_pFirst->m_pWnd->GetTypeName(), "CReportWnd");
    EXPECT_NE(dynamic_cast<CRecordingElement*>(back.m_pSecond->m_pSecond->m_pWnd), nullptr);
    CElementWnd* c = back.m_pFirst->m_pWnd;
    EXPECT_EQ(c->m_nUuid, 11);
    EXPECT_EQ(c->m_bTopBorder, 0);
    EXPECT_EQ(c->m_bLeftBorder, 1);
    EXPECT_EQ(c->m_bRightBorder, 0);
    EXPECT_EQ(c->m_bBottomBorder, 1);
    EXPECT_EQ(c->m_bHideSelf, 1);
    EXPECT_EQ(back.FindLeafById(11), c);
    EXPECT_EQ(back.FindLeafById(99), nullptr);
}

TEST(LayoutFile, ReadsTheSecurityAndBordersUnderTheirReadNamesOnly) {
    CLayoutTestHost host;
    CLayoutManager& root = host.Root();
    LoadTree(root,
             "<view><ViewProp Station=\"2\" NameCode=\"399001\" dwGroup=\"5\"/>"
             "<Split Type=\"0\"><Element wndtype=\"CElementWnd\" TopBorder=\"0\" "
             "LeftBorder=\"1\" RightBorder=\"0\" BottomBorder=\"1\"/></Split></view>");
    EXPECT_EQ(root.m_code.m_nMarket, 2);
    EXPECT_EQ(root.m_code.m_strCode, "399001");
    EXPECT_EQ(root.m_group.m_nId, 0) << "the group id is never read";
    ASSERT_NE(root.m_pWnd, nullptr);
    EXPECT_EQ(root.m_pWnd->m_bTopBorder, 0);
    EXPECT_EQ(root.m_pWnd->m_bLeftBorder, 1);
    EXPECT_EQ(root.m_pWnd->m_bBottomBorder, 1);
    // A missing "bHideSelf" keeps the element's value; missing "Style" means stacked.
    LoadTree(root,
             "<view><Split Type=\"1\" SplitCtrl=\"1\"><Split Type=\"0\"><Element/></Split>"
             "<Other Type=\"0\"/></Split></view>");
    EXPECT_EQ(root.GetOrientation(), 0);
    // The second child is whatever element follows the first, and a leaf without
    // "Element" stays empty.
    EXPECT_NE(root.m_pFirst->m_pWnd, nullptr);
    EXPECT_EQ(root.m_pSecond->m_pWnd, nullptr);
    EXPECT_TRUE(root.m_pSecond->IsLeaf());
}

TEST(LayoutFile, WrittenOnlyNamesDoNotCarryTheSecurityOrTheBorders) {
    CLayoutTestHost host;
    CLayoutManager& root = host.Root();
    root.m_code = CIndSecuCode(1, "600519");
    // "dwGoodsID"/"strGoodsCode" and "bTopBorder"... are written for other readers; a file
    // with only those keeps the node's security and loads no border flag. The names of a
    // too long code are cut to 128 characters.
    LoadTree(root,
             "<view><ViewProp dwGoodsID=\"2\" strGoodsCode=\"000001\" Station=\"1\"/>"
             "<Split Type=\"0\"><Element wndtype=\"CElementWnd\" bTopBorder=\"1\" "
             "bLeftBorder=\"1\" bRightBorder=\"1\" bBottomBorder=\"1\"/></Split></view>");
    EXPECT_EQ(root.m_code.m_nMarket, 1);
    EXPECT_EQ(root.m_code.m_strCode, "600519");
    ASSERT_NE(root.m_pWnd, nullptr);
    EXPECT_EQ(root.m_pWnd->m_bTopBorder + root.m_pWnd->m_bLeftBorder + root.m_pWnd->m_bRightBorder +
                  root.m_pWnd->m_bBottomBorder,
              0);
    LoadTree(root, "<view><ViewProp Station=\"2\" NameCode=\"" + std::string(300, '7') +
                       "\"/><Split Type=\"0\"/></view>");
    EXPECT_EQ(root.m_code.m_nMarket, 2);
    EXPECT_EQ(root.m_code.m_strCode, std::string(128, '7'));
}

// A reader that takes each attribute under one of the two names the files are read with:
// the names of the members less their prefix ("bTopBorder", "dwGoodsID") or the names the
// layout loader reads ("TopBorder", "Station"/"NameCode").
struct NamedReader {
    const char* border[4];
    const char* market;
    const char* code;
};

TEST(LayoutFile, WrittenFilesLoadWithEitherReadersNames) {
    CLayoutTestHost host;
    CLayoutManager& root = host.Root();
    ASSERT_TRUE(root.CreateLeafWindow("CKlineChartWnd"));
    ASSERT_TRUE(root.SplitLeaf(1, "CReportWnd", 3));
    root.m_code = CIndSecuCode(2, "300750");
    root.m_group.m_nId = 42;
    root.m_group.m_strClass = "行业";
    root.m_group.m_strGroup = "电池";
    struct Flags {
        int top, left, right, bottom;
    } const flags[] = {{1, 0, 1, 0}, {0, 1, 0, 1}};
    CElementWnd* leaves[] = {root.m_pFirst->m_pWnd, root.m_pSecond->m_pWnd};
    for (int i = 0; i < 2; ++i) {
        leaves[i]->m_bTopBorder = flags[i].top;
        leaves[i]->m_bLeftBorder = flags[i].left;
        leaves[i]->m_bRightBorder = flags[i].right;
        leaves[i]->m_bBottomBorder = flags[i].bottom;
    }
    const std::string text = SaveTree(root);
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.Parse(text.c_str()), tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* view = doc.RootElement();
    const tinyxml2::XMLElement* prop = view->FirstChildElement("ViewProp");
    ASSERT_NE(prop, nullptr);
    const NamedReader readers[] = {
        {{"bTopBorder", "bLeftBorder", "bRightBorder", "bBottomBorder"}, "dwGoodsID", "strGoodsCode"},
        {{"TopBorder", "LeftBorder", "RightBorder", "BottomBorder"}, "Station", "NameCode"},
    };
    for (const NamedReader& r : readers) {
        SCOPED_TRACE(r.market);
        EXPECT_EQ(prop->IntAttribute(r.market, -1), 2);
        EXPECT_STREQ(prop->Attribute(r.code), "300750");
        EXPECT_STREQ(prop->Attribute("strClass"), "行业");
        EXPECT_STREQ(prop->Attribute("strGroup"), "电池");
        EXPECT_EQ(prop->IntAttribute("dwGroup", -1), 42);
        EXPECT_EQ(prop->IntAttribute("dwGroup2", -1), 0);
        const tinyxml2::XMLElement* split = view->FirstChildElement("Split");
        ASSERT_NE(split, nullptr);
        EXPECT_EQ(split->IntAttribute("Type", -1), 1);
        int i = 0;
        for (const tinyxml2::XMLElement* leaf = split->FirstChildElement("Split"); leaf;
             leaf = leaf->NextSiblingElement("Split"), ++i) {
            ASSERT_LT(i, 2);
            const tinyxml2::XMLElement* element = leaf->FirstChildElement("Element");
            ASSERT_NE(element, nullptr);
            const int want[] = {flags[i].top, flags[i].left, flags[i].right, flags[i].bottom};
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(element->IntAttribute(r.border[k], -1), want[k]) << r.border[k] << " of leaf " << i;
        }
        EXPECT_EQ(i, 2);
    }
    // And our own loader, which reads the second set, gets everything but the group id.
    CLayoutTestHost other;
    LoadTree(other.Root(), text);
    EXPECT_EQ(other.Root().m_code, root.m_code);
    EXPECT_EQ(other.Root().m_group.m_strGroup, "电池");
    EXPECT_EQ(other.Root().m_group.m_nId, 0);
    ASSERT_NE(other.Root().m_pSecond, nullptr);
    EXPECT_EQ(other.Root().m_pSecond->m_pWnd->m_bLeftBorder, 1);
    EXPECT_EQ(other.Root().m_pSecond->m_pWnd->m_bTopBorder, 0);
}

TEST(LayoutFile, EmptyLeafIsWrittenAsALeaf) {
    CLayoutTestHost host;
    CLayoutManager& root = host.Root();
    LoadTree(root, "<view><Split Type=\"0\"/></view>");
    const std::string text = SaveTree(root);
    EXPECT_NE(text.find("Type=\"0\""), std::string::npos) << text;
    EXPECT_EQ(text.find("Type=\"1\""), std::string::npos) << text;
}

TEST(LayoutFile, UnknownNodeTypeThrows) {
    CLayoutTestHost host;
    CLayoutManager& root = host.Root();
    EXPECT_THROW(LoadTree(root,
                          "<view><Split Type=\"1\"><Split Type=\"0\"><Element/></Split>"
                          "<Split Type=\"7\"/></Split></view>"),
                 CLayoutError);
    // "Type" is read as a 16-bit value: 65536 is 0, a leaf.
    EXPECT_NO_THROW(LoadTree(root, "<view><Split Type=\"65536\"><Element/></Split></view>"));
    EXPECT_NE(root.m_pWnd, nullptr);
}

// The analysis workspace as shipped gives its quote list room for all six columns on the
// screens people have (1024 and 1366 wide, and wider), the chart taking the rest; a drag of
// the cutter makes the list wider, but not so narrow that columns are cut.
TEST(LayoutFile, TheShippedTrendLayoutShowsEveryColumnOfItsQuoteList) {
    const ElementTypeRegistry before = SnapshotElementTypes();
    RegisterGridElementTypes();
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.LoadFile((std::string(TARROW_RESOURCES) + "/layout/trend.xlay").c_str()), tinyxml2::XML_SUCCESS);
    tinyxml2::XMLPrinter printer;
    doc.Print(&printer);
    const std::string shipped = printer.CStr();
    for (int width : {1366, 1024, 1920}) {
        CLayoutTestHost host(width, 700);
        CLayoutManager& root = host.Root();
        LoadTree(root, shipped);
        host.RecalcLayout();
        ASSERT_TRUE(root.m_pFirst && root.m_pSecond && root.m_pCutter);
        auto* list = dynamic_cast<CReportWnd*>(root.m_pSecond->m_pWnd);
        ASSERT_NE(list, nullptr);
        auto expectWhole = [&](const char* when) {
            const CGridUI& grid = list->m_grid;
            for (int c = 0; c < CReportWnd::kColumns; ++c)
                EXPECT_TRUE(grid.m_nVisibleMask & (1u << (c + 1)))
                    << grid.m_titles[size_t(c)]->m_strText << " at " << width << " " << when;
            EXPECT_LE(grid.m_rcInner.left + grid.m_titles.back()->m_nRight, grid.m_rcInner.right) << width << when;
        };
        expectWhole("as shipped");
        const int least = list->GetLeastExtent(true);
        const int listWidth = root.m_pSecond->m_rect.Width();
        EXPECT_GE(listWidth, least) << width;
        if (width < 1900) {
            EXPECT_EQ(listWidth, least) << width << ": the chart gets the rest";
        }
        EXPECT_EQ(root.m_pFirst->m_rect.Width() + root.m_pCutter->GetGap() + listWidth, width);
        EXPECT_EQ(root.GetLeastExtent(true), least + root.m_pCutter->GetGap());
        if (width != 1024) continue;
        // Dragged 60 pixels to the right the cutter stops at the list's least width; 60 to
        // the left it widens the list, which stays so when laid out again.
        auto drag = [&](int dx) {
            CRect cutter;
            root.m_pCutter->GetWindowRect(&cutter);
            host.ScreenToClient(&cutter);
            cutter.OffsetRect(dx, 0);
            root.MoveSplitter(cutter);
            return root.m_pSecond->m_rect.Width();
        };
        EXPECT_EQ(drag(60), least);
        expectWhole("after a drag to the right");
        EXPECT_EQ(drag(-60), least + 60);
        host.RecalcLayout();
        EXPECT_EQ(root.m_pSecond->m_rect.Width(), least + 60);
        expectWhole("after a drag to the left");
    }
    RestoreElementTypes(before);
}

}  // namespace
