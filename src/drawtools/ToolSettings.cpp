#include "drawtools/ToolSettings.h"

#include <iterator>

#include "foundation/Config.h"

namespace {
// The four stored settings: where each is kept, its default and its member.
struct StoredSetting {
    const char* attr;
    int def;
    int32_t ToolSettings::*member;
};
constexpr StoredSetting kStored[] = {
    {"linetype", 0, &ToolSettings::lineType},
    {"linewidth", 1, &ToolSettings::lineWidth},
    {"continuedraw", 0, &ToolSettings::continueDraw},
    {"lockdrawline", 0, &ToolSettings::lockDrawLine},
};

// The setting as the settings give it to the tools: an element without the attribute reads 0,
// which is no width a pen is drawn with nor one the settings dialog offers, so a width below 1
// is 1. What the user changed is what differs from this: a width the file lacks, read as 1 and
// left at 1, is no change of the user's.
int StoredValue(const StoredSetting& setting) {
    const int value = GetConfigInt("DrawTool", "lineset", setting.attr, setting.def);
    return setting.member == &ToolSettings::lineWidth && value < 1 ? 1 : value;
}
}  // namespace

ToolSettings& GetToolSettings() {
    static ToolSettings settings;
    return settings;
}

void LoadDrawToolSettings() {
    ToolSettings& s = GetToolSettings();
    for (const StoredSetting& setting : kStored) s.*setting.member = StoredValue(setting);
}

void saveLineSettings() {
    // Four settings of their own, not a group: only those the user changed are stored, so
    // that one left as it was is no change of the run's, and a settings file the run could
    // not read at start gets the changed ones alone, never the others as the run found them.
    const ToolSettings& s = GetToolSettings();
    const StoredSetting* changed[std::size(kStored)];
    size_t count = 0;
    for (const StoredSetting& setting : kStored)
        if (s.*setting.member != StoredValue(setting)) changed[count++] = &setting;
    // The file is written once, by the last.
    for (size_t i = 0; i < count; ++i)
        SetConfigInt("DrawTool", "lineset", changed[i]->attr, s.*changed[i]->member, i + 1 == count);
}
