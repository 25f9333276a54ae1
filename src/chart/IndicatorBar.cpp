/*
 * Builds the indicator bar's buttons. BarIndicatorNames turns the data centre's name list into bar
 * order, and AddIndicatorItems rebuilds the bar from it: a spacer, the settings drop-down, then
 * one button per name. OnItemClick flips one button and tells the owner which way it went.
 * FirstIndicatorIndex is one process-wide value, and AddIndicatorItems resets it on every rebuild.
 */
#include "chart/IndicatorBar.h"

#include <algorithm>

#include "chart/ChartActions.h"
#include "marketdata/DataCenter.h"

// Names known to kOrder come first, in kOrder's order, and only if kept has them; the rest follow
// in kept's order, each once. For example, kept {"ASI", "MACD", "MA", "ASI"} gives {"MA", "MACD",
// "ASI"}.
std::vector<std::string> BarIndicatorNames(const std::vector<std::string>& kept) {
    static const char* const kOrder[] = {"MA",   "VOL",  "BBI", "MACD", "BOLL", "CDP",
                                         "BIAS", "SAR",  "KDJ", "PVT",  "EMV",  "RC"};
    std::vector<std::string> names;
    for (const char* name : kOrder)
        if (std::find(kept.begin(), kept.end(), name) != kept.end()) names.emplace_back(name);
    for (const std::string& name : kept)
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    return names;
}

std::vector<std::string> BarIndicatorNames() {
    const auto& list = GetDataCenter()->GetDefaultIndicatorNames();
    return BarIndicatorNames(std::vector<std::string>(list.begin(), list.end()));
}

ElementBarInd::ElementBarInd() {
    m_nPosition = 3;
    m_nHeight = 24;
}

int& ElementBarInd::FirstIndicatorIndex() {
    static int index = 2;
    return index;
}

std::shared_ptr<CElementMenuItem> ElementBarInd::CreateItem(UINT flags, UINT id, const std::string& text,
                                                            int value) {
    return std::make_shared<ElementBarIndMenuItem>(flags, id, text, value);
}

void ElementBarInd::OnItemClick(int index) {
    auto item = GetItem(index);
    if (!item) return;
    // The state flips before the message is sent, so the message names the new state: WM_COMMAND
    // when now pressed, kBarMsgReleased when now released, each carrying the button's command id.
    item->m_bPressed = !item->m_bPressed;
    SendOwner(item->m_bPressed ? WM_COMMAND : kBarMsgReleased, item->m_nCommandId);
}

void ElementBarInd::AddIndicatorItems() { AddIndicatorItems(BarIndicatorNames()); }

void ElementBarInd::AddIndicatorItems(const std::vector<std::string>& names) {
    RemoveAllItems();
    // The spacer and the settings item take indexes 0 and 1, so indicator i sits at bar index 2 +
    // i.
    FirstIndicatorIndex() = 2;
    AppendItem(0, 0, "  ", 0);
    auto settings = AppendItem(0, 0, "设置指标", 0);
    settings->AddChild(*this, 0, static_cast<UINT>(chart::kCmdIndicatorParams), "设置指标参数", 101);
    // Names past kMaxIndicators get no button, which keeps the commands within kCmdIndicatorFirst
    // + 0 to 11.
    const size_t n = std::min<size_t>(names.size(), kMaxIndicators);
    for (size_t i = 0; i < n; ++i)
        AppendItem(0, static_cast<UINT>(chart::kCmdIndicatorFirst + static_cast<int>(i)), names[i], 101);
}
