// A session's prices keep the decimals its security showed them with after the program
// starts again: the record file keeps them, for the time the record is read before the
// code table is there, or without its security at all; a file of an earlier version, which
// keeps none, reads as before. The securities come from a code table, as the program makes
// them, some with decimals only the table declares.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ScratchDir.h"
#include "foundation/Buffer.h"
#include "foundation/LzhufEncoder.h"
#include "foundation/TextCodec.h"
#include "marketdata/AppInfo.h"
#include "marketdata/DataCenter.h"
#include "marketdata/Security.h"
#include "protocol/Bodies.h"
#include "training/TotalTrainingRecord.h"
#include "training/TrainingRecord.h"
#include "training_ui/TradeDetailGrid.h"

namespace {

struct Case {
    const char* code;      // Shanghai
    uint8_t declared;      // what the code table says: 0 as the code says, 2 or 3
    const char* priceText;  // 2.559 as the session's details write it
};

const Case kCases[] = {
    {"600999", 3, "2.559"},  // a fund of made-up code: only the table says three
    {"510050", 2, "2.56"},   // a fund code the table declares two for
    {"510300", 0, "2.559"},  // a fund by its code
    {"600000", 0, "2.56"},   // a stock
};

std::vector<uint8_t> CodeTable() {
    wire::CodeTableContent table;
    for (const Case& c : kCases) table.entries.push_back({1, c.code, Utf8ToAnsi("证券"), c.declared});
    CBuffer plain;
    table.Encode(plain);
    return LzhufEncode(plain.GetData(), plain.GetLength());
}

TradeDetailItem Purchase() {
    TradeDetailItem trade;
    trade.TradeDate = 20240102;
    trade.opdir = trade.bsdir = 1;
    trade.TradePrice = trade.cost = 2.559;
    trade.vol = 100;
    return trade;
}

struct RecordDecimals : ::testing::Test {
    ScratchDir dir;
    std::string path = dir.File("Data/training/totalRecord.xml");
    void SetUp() override {
        ResetDataCenter();
        ASSERT_TRUE(ParseCodeTable(CodeTable(), false, nullptr, {}));
    }
    void TearDown() override { ResetDataCenter(); }
};

TEST_F(RecordDecimals, AFinishedSessionShowsItsPricesAsItsSecurityDidAfterARestart) {
    {
        CTotalTrainingRecord list(path);
        for (const Case& c : kCases) {
            CSecurity* security = GetDataCenter()->FindSecurity(CIndSecuCode(1, c.code));
            ASSERT_NE(security, nullptr) << c.code;
            auto record = list.CreateRecord(0, 1, security, security->GetCode(), "证券", 0, 0, 0, 100000, 0).record;
            record->trades.push_back(Purchase());
            record->TrainStatus = kTrainStatusEnded;
            EXPECT_EQ(MakeTradeDetailCell(*record, record->trades[0], 2).text, c.priceText) << c.code;
        }
        ASSERT_TRUE(list.Save(20240102));
    }

    // The next start reads the records before the code table is there.
    ResetDataCenter();
    CTotalTrainingRecord restarted(path);
    ASSERT_TRUE(restarted.Load());
    ASSERT_EQ(restarted.records.size(), std::size(kCases));
    for (size_t i = 0; i < std::size(kCases); ++i) {
        const Case& c = kCases[i];
        const CTrainingRecord& record = *restarted.records[i];
        ASSERT_EQ(record.security, nullptr);
        EXPECT_EQ(MakeTradeDetailCell(record, record.trades.at(0), 2).text, c.priceText) << c.code;
        EXPECT_EQ(MakeTradeDetailCell(record, record.trades.at(0), 3).text, c.priceText) << c.code;
    }

    // Saved again without its security, it keeps them for the start after.
    ASSERT_TRUE(restarted.Save(20240103));
    CTotalTrainingRecord third(path);
    ASSERT_TRUE(third.Load());
    ASSERT_EQ(third.records.size(), std::size(kCases));
    for (size_t i = 0; i < std::size(kCases); ++i)
        EXPECT_EQ(MakeTradeDetailCell(*third.records[i], third.records[i]->trades.at(0), 2).text,
                  kCases[i].priceText)
            << kCases[i].code;

    // A file an earlier version wrote has no decimals: its sessions show what their codes
    // tell, and without their securities they are written back without any. A value the
    // file cannot mean is passed over.
    const std::string earlier =
        "<?xml version=\"1.0\" encoding=\"gb2312\" standalone=\"\"?>\n"
        "<totalTrainingRecord selected=\"1\" TrainedNum=\"0\">\n"
        "    <TrainingItem>\n"
        "        <config market=\"1\" code=\"510050\" TrainStatus=\"2\"/>\n"
        "        <TradeDetail>\n"
        "            <TradeDetailItem TradeDate=\"20240102\" opdir=\"1\" bsdir=\"1\" TradePrice=\"2.559\" cost=\"2.559\" vol=\"100\"/>\n"
        "        </TradeDetail>\n"
        "    </TrainingItem>\n"
        "    <TrainingItem>\n"
        "        <config market=\"1\" code=\"600999\" TrainStatus=\"2\" decimals=\"5\"/>\n"
        "        <TradeDetail>\n"
        "            <TradeDetailItem TradeDate=\"20240102\" opdir=\"1\" bsdir=\"1\" TradePrice=\"2.559\" cost=\"2.559\" vol=\"100\"/>\n"
        "        </TradeDetail>\n"
        "    </TrainingItem>\n"
        "</totalTrainingRecord>\n";
    const std::string earlierPath = dir.File("earlier/totalRecord.xml");
    WriteFile(earlierPath, earlier);
    CTotalTrainingRecord list(earlierPath);
    ASSERT_TRUE(list.Load());
    ASSERT_EQ(list.records.size(), 2u);
    EXPECT_EQ(MakeTradeDetailCell(*list.records[0], list.records[0]->trades.at(0), 2).text, "2.559");
    EXPECT_EQ(MakeTradeDetailCell(*list.records[1], list.records[1]->trades.at(0), 2).text, "2.56");
    ASSERT_TRUE(list.Save(20240102));
    EXPECT_EQ(ReadFile(earlierPath).find("decimals="), std::string::npos);
}

}  // namespace
