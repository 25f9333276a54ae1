// The seeds the fuzz targets start from, read as those targets read them: a part of a
// decoder no seed reaches is left to the fuzzer's luck within its few seconds a run, so
// the code table's decimals section must stay reachable from a seed of each target that
// reads code tables, accepted and refused.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/Buffer.h"
#include "foundation/ParseError.h"
#include "protocol/Bodies.h"

namespace fs = std::filesystem;

namespace {

TEST(FuzzSeeds, EachCodeTableTargetHasTablesWithADecimalsSection) {
    // Where each target finds a decompressed code table: the inputs whose first byte,
    // taken modulo the count of its choices, picks the table; the rest is the table.
    const struct {
        const char* corpus;
        unsigned choices;
        unsigned table;
    } targets[] = {{"bodies", 26, 23}, {"codefiles", 3, 2}};
    for (const auto& t : targets) {
        const fs::path folder = fs::path(TARROW_SOURCE_DIR) / "fuzz" / "corpus" / t.corpus;
        ASSERT_TRUE(fs::is_directory(folder)) << folder;
        int declaring = 0, refusedForTheirDecimals = 0;
        for (const fs::directory_entry& file : fs::directory_iterator(folder)) {
            std::ifstream in(file.path(), std::ios::binary);
            const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
            if (bytes.empty() || bytes[0] % t.choices != t.table) continue;
            CBuffer body;
            body.Write(bytes.data() + 1, uint32_t(bytes.size() - 1));
            wire::CodeTableContent content;
            try {
                content.Decode(body);
                if (std::any_of(content.entries.begin(), content.entries.end(),
                                [](const auto& e) { return e.decimals != 0; }))
                    ++declaring;
            } catch (const CParseError& e) {
                if (e.Field() == "decimals") ++refusedForTheirDecimals;
            }
        }
        EXPECT_GT(declaring, 0) << t.corpus << ": no seed declares decimals";
        EXPECT_GT(refusedForTheirDecimals, 0)
            << t.corpus << ": no seed is refused for the decimals it declares";
    }
}

}  // namespace
