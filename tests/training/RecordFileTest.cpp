// The record file: round trips, its bytes on disk, damaged and partial files, and the
// selections over the list.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <tinyxml2.h>
#include <unistd.h>

#include <filesystem>

#include "common/ScratchDir.h"
#include "foundation/MyLog.h"
#include "foundation/TextCodec.h"
#include "training/TotalTrainingRecord.h"

namespace fs = std::filesystem;

namespace {

// Forward declaration so that tests above the definition, such as the status checks on the saved
// file, can read raw file bytes with FileBytes.
std::string FileBytes(const std::string& path);

// Each test gets its own scratch directory and record path, so files written by one test never
// reach another.
class RecordFileTest : public testing::Test {
protected:
    void SetUp() override {
        // The record lives in a subdirectory of the scratch directory; some tests remove that
        // subdirectory between loads to start over with no file and no kept-aside copies.
        m_path = m_dir.File("Data/training/totalRecord.xml");
        // TrainedNumCounter() hands out a map shared by every list, so it is cleared here to keep
        // one test's counts from showing up in the next.
        TrainedNumCounter().clear();
    }

    // Collects the copies that a failed Load leaves next to the record file, recognised by the
    // "totalRecord.xml.bad-" name prefix in the record's directory.
    std::vector<fs::path> AsideFiles() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(fs::path(m_path).parent_path()))
            if (entry.path().filename().string().starts_with("totalRecord.xml.bad-"))
                found.push_back(entry.path());
        return found;
    }

    ScratchDir m_dir;
    std::string m_path;
};

// A session with something in every part of the record.
CTotalTrainingRecord::RecordPtr AddBusySession(CTotalTrainingRecord& list) {
    // The list both creates and stores this session; the fields set below then fill every part
    // that the file writes.
    auto r = list.CreateRecord(0, 1, nullptr, CIndSecuCode(1, "600000"), "浦发银行", 1, 0, 1,
                               100000, 0.00025).record;
    r->StartDate = r->BeginTrainDate = 20230103;
    r->EndDate = 20231229;
    r->WantDays = 240;
    r->EndTrainDate = 20230105;
    r->EndTrainTime = 1030;
    r->TrainDays = 3;
    r->open = 10.01;
    r->high = 10.55;
    r->low = 9.875;
    r->price = 10.333;
    r->preclose = 10.2;
    r->volume = 123456789;
    r->dataType = 3;
    r->period = 5;
    r->quoteTime = 202301051030;
    r->zy = 0.055;
    r->zs = 0.125;
    r->TrainStatus = kTrainStatusRunning;
    std::string msg;
    // This comment carries XML specials (angle brackets, ampersand, double quotes) so the round
    // trip proves they are escaped and read back.
    EXPECT_TRUE(r->Buy(1000, 202301031000, msg, true, "均线金叉 <放量> & \"突破\"", 10.0));
    EXPECT_TRUE(r->Buy(500, 202301041400, msg, true, "", 10.3));
    // A comment with a raw line break, checked after reload so the break survives the attribute.
    EXPECT_TRUE(r->Sell(700, 202301051030, msg, "第一行\n第二行", 10.9));
    EXPECT_TRUE(r->ShortSell(300, 202301051030, msg, "融券", 10.9));
    // Seeds the asset curve with its start point; the two UpdateAsset calls that follow add points
    // for the next two dates, so the Asset element has entries to write.
    r->AddStartAssetPoint();
    r->UpdateAsset(20230104, 10.2);
    r->UpdateAsset(20230105, 10.333);
    return r;
}

// Compares every saved field of two sessions. Integers and the rates are compared exactly. Trade
// values only need to match to within half a thousandth, because the file writes them with three
// decimals (10.0 becomes "10.000").
void ExpectSameRecord(const CTrainingRecord& a, const CTrainingRecord& b) {
    EXPECT_EQ(a.StartDate, b.StartDate);
    EXPECT_EQ(a.EndDate, b.EndDate);
    EXPECT_EQ(a.WantDays, b.WantDays);
    EXPECT_EQ(a.BeginTrainDate, b.BeginTrainDate);
    EXPECT_EQ(a.EndTrainDate, b.EndTrainDate);
    EXPECT_EQ(a.EndTrainTime, b.EndTrainTime);
    EXPECT_EQ(a.TrainDays, b.TrainDays);
    EXPECT_EQ(a.TrainingDate, b.TrainingDate);
    EXPECT_EQ(a.TrainingTime, b.TrainingTime);
    EXPECT_DOUBLE_EQ(a.open, b.open);
    EXPECT_DOUBLE_EQ(a.high, b.high);
    EXPECT_DOUBLE_EQ(a.low, b.low);
    EXPECT_DOUBLE_EQ(a.price, b.price);
    EXPECT_DOUBLE_EQ(a.preclose, b.preclose);
    EXPECT_EQ(a.volume, b.volume);
    EXPECT_EQ(a.dataType, b.dataType);
    EXPECT_EQ(a.period, b.period);
    EXPECT_EQ(a.quoteTime, b.quoteTime);
    EXPECT_EQ(a.code, b.code);
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.T0, b.T0);
    EXPECT_EQ(a.CanPut, b.CanPut);
    EXPECT_EQ(a.hideDate, b.hideDate);
    EXPECT_EQ(a.hideName, b.hideName);
    EXPECT_EQ(a.TrainPeriodType, b.TrainPeriodType);
    EXPECT_EQ(a.TrainStatus, b.TrainStatus);
    // Values later arithmetic builds on come back exactly.
    EXPECT_EQ(a.commitrate, b.commitrate);
    EXPECT_EQ(a.zy, b.zy);
    EXPECT_EQ(a.zs, b.zs);
    EXPECT_EQ(a.leftCapital, b.leftCapital);
    EXPECT_EQ(a.InitCapital, b.InitCapital);
    EXPECT_EQ(a.FrozenCapital, b.FrozenCapital);
    ASSERT_EQ(a.trades.size(), b.trades.size());
    for (size_t i = 0; i < a.trades.size(); ++i) {
        const TradeDetailItem& x = a.trades[i];
        const TradeDetailItem& y = b.trades[i];
        EXPECT_EQ(x.TradeDate, y.TradeDate);
        EXPECT_EQ(x.TradeTime, y.TradeTime);
        EXPECT_EQ(x.opdir, y.opdir);
        EXPECT_EQ(x.bsdir, y.bsdir);
        // A tolerance of 0.0005 absorbs the rounding of a three-decimal trade value, such as
        // 10.333 written as "10.333".
        EXPECT_NEAR(x.TradePrice, y.TradePrice, 0.0005);
        EXPECT_NEAR(x.cost, y.cost, 0.0005);
        EXPECT_EQ(x.vol, y.vol);
        EXPECT_NEAR(x.Turnover, y.Turnover, 0.0005);
        EXPECT_NEAR(x.GainLoss, y.GainLoss, 0.0005);
        EXPECT_EQ(x.GLPercent, y.GLPercent);
        EXPECT_EQ(x.praise, y.praise);
        EXPECT_EQ(x.comment, y.comment);
        EXPECT_NEAR(x.commit, y.commit, 0.0005);
    }
    ASSERT_EQ(a.assets.size(), b.assets.size());
    for (size_t i = 0; i < a.assets.size(); ++i) {
        EXPECT_EQ(a.assets[i].date, b.assets[i].date);
        // Asset values get a wider tolerance than the trade fields.
        EXPECT_NEAR(a.assets[i].asset, b.assets[i].asset, 0.005);
    }
    // Loops over both position books through pointers to members. The loaded session must own both
    // books, even when the file holds none, before their average cost and holdings are compared.
    for (auto book : {&CTrainingRecord::CallPos, &CTrainingRecord::PutPos}) {
        ASSERT_TRUE(b.*book);
        EXPECT_EQ((a.*book)->aveCost, (b.*book)->aveCost);
        EXPECT_EQ((a.*book)->avehl, (b.*book)->avehl);
        EXPECT_EQ((a.*book)->holdings, (b.*book)->holdings);
    }
}

TEST_F(RecordFileTest, NoFileGivesAnEmptyList) {
    CTotalTrainingRecord list(m_path);
    // With no file, Load reports false, leaves the list empty, and does not create the file.
    EXPECT_FALSE(list.Load());
    EXPECT_EQ(list.GetSelectedRecord(), nullptr);
    EXPECT_FALSE(list.HasRunningRecord());
    EXPECT_FALSE(fs::exists(m_path));
}

TEST_F(RecordFileTest, RoundTripKeepsEverySession) {
    CTotalTrainingRecord list(m_path);
    // The plain session first, ended: none is started while another runs or waits for its bars.
    auto plain = list.CreateRecord(1, 0, nullptr, CIndSecuCode(2, "000001"), "平安银行", 0, 1, 0,
                                   50000, 0.0003).record;
    list.EndSession(*plain);
    auto busy = AddBusySession(list);
    busy->name = "浦发银行 (测试)";
    list.Select(0);
    // Sets a count for the save date so the TrainedNum attribute has something to carry; it is
    // cleared before loading so that a restored value can only come from the file.
    TrainedNumCounter()[20240105] = 3;
    ASSERT_TRUE(list.Save(20240105));

    TrainedNumCounter().clear();
    CTotalTrainingRecord loaded(m_path);
    ASSERT_TRUE(loaded.Load());
    ASSERT_EQ(loaded.records.size(), 2u);
    // The selection index is saved too, so the reloaded list points at its own first session.
    EXPECT_EQ(loaded.GetSelected(), 0);
    EXPECT_EQ(loaded.GetSelectedRecord(), loaded.records[0]);
    // The busy session was saved while running, and it comes back counted as running.
    EXPECT_TRUE(loaded.HasRunningRecord());
    EXPECT_EQ(TrainedNumCounter()[20240105], 3);
    ExpectSameRecord(*plain, *loaded.records[0]);
    ExpectSameRecord(*busy, *loaded.records[1]);
    EXPECT_EQ(loaded.records[1]->trades[0].comment, "均线金叉 <放量> & \"突破\"");
    EXPECT_EQ(loaded.records[1]->trades[2].comment, "第一行\n第二行");

    // The loaded session trades on exactly as the original would.
    std::string msg;
    // Selling 800 more on both copies must give the same cash and gain. That only happens if the
    // cost basis and the books were restored exactly, not just displayed alike.
    ASSERT_TRUE(busy->Sell(800, 202301061000, msg, "", 11));
    ASSERT_TRUE(loaded.records[1]->Sell(800, 202301061000, msg, "", 11));
    EXPECT_EQ(busy->leftCapital, loaded.records[1]->leftCapital);
    EXPECT_EQ(busy->trades.back().GainLoss, loaded.records[1]->trades.back().GainLoss);
}

TEST_F(RecordFileTest, FileIsDeclaredGb2312AndWrittenInGbk) {
    CTotalTrainingRecord list(m_path);
    AddBusySession(list);
    TrainedNumCounter()[20240105] = 2;
    ASSERT_TRUE(list.Save(20240105));
    // ReadFile returns the raw bytes, so encoding checks look at what is on disk.
    const std::string bytes = ReadFile(m_path);
    EXPECT_TRUE(bytes.starts_with("<?xml version=\"1.0\" encoding=\"gb2312\"?>"))
        << bytes.substr(0, 60);
    // TrainedNum joins the save date and that day's count: 20240105 * 10000 + 2 = 202401050002.
    EXPECT_NE(bytes.find("<totalTrainingRecord selected=\"0\" TrainedNum=\"202401050002\">"),
              std::string::npos);
    // The session name must appear only as its encoded byte sequence; the next check proves the
    // UTF-8 spelling of the same name is absent.
    EXPECT_NE(bytes.find("name=\"\xC6\xD6\xB7\xA2\xD2\xF8\xD0\xD0\""), std::string::npos);
    EXPECT_EQ(bytes.find("浦发银行"), std::string::npos);
    EXPECT_NE(bytes.find("comment=\"\xC8\xDA\xC8\xAF\""), std::string::npos);  // 融券
    // Part formats where the value is exact in them; stop levels in full.
    EXPECT_NE(bytes.find("zy=\"0.055\" zs=\"0.125\""), std::string::npos);
    // Quote prices are written with three decimals, so 10.01 becomes "10.010". The volume and the
    // times are written as plain integers.
    EXPECT_NE(bytes.find("<Quote open=\"10.010\" high=\"10.550\" low=\"9.875\" price=\"10.333\" "
                         "preclose=\"10.200\" volume=\"123456789\" dataType=\"3\" period=\"5\" "
                         "quoteTime=\"202301051030\"/>"),
              std::string::npos);
    EXPECT_NE(bytes.find("<TradeDetailItem TradeDate=\"20230103\" TradeTime=\"1000\" opdir=\"1\" "
                         "bsdir=\"1\" TradePrice=\"10.000\" cost=\"10.000\" vol=\"1000\" "
                         "Turnover=\"10000.000\" GainLoss=\"0.000\" GLPercent=\"0.000\" "
                         "praise=\"0\""),
              std::string::npos);
    // Element order of a session as the file has always had it.
    const size_t item = bytes.find("<TrainingItem>");
    // Each tag is searched from the start of the session, and each one must come after the
    // previous tag, which pins the element order.
    size_t last = item;
    for (const char* tag : {"<TrainingDate ", "<Quote ", "<config ", "<Capital ", "<TradeDetail>",
                            "<Asset>", "<PutPos ", "<CallPos "}) {
        const size_t at = bytes.find(tag, item);
        ASSERT_NE(at, std::string::npos) << tag;
        EXPECT_GT(at, last) << tag;
        last = at;
    }
}

TEST_F(RecordFileTest, TextsGbkLacksAndXmlSpecialsSurvive) {
    CTotalTrainingRecord list(m_path);
    // The name holds Korean text and XML specials, and the code holds an ampersand, so both
    // escaping and characters missing from GBK are exercised.
    auto r = list.CreateRecord(0, 0, nullptr, CIndSecuCode(1, "A&B"), "한국 <\"x\"> 'y'", 0, 0, 0,
                               1000, 0).record;
    // The emoji has no GBK form, so the file is expected to carry it as the hexadecimal character
    // reference checked below.
    r->trades.emplace_back().comment = "看涨😀 & 加仓";
    ASSERT_TRUE(list.Save(20240105));
    const std::string bytes = ReadFile(m_path);
    EXPECT_NE(bytes.find("&#x1F600;"), std::string::npos);
    EXPECT_NE(bytes.find("code=\"A&amp;B\""), std::string::npos);

    CTotalTrainingRecord loaded(m_path);
    ASSERT_TRUE(loaded.Load());
    const CTrainingRecord& x = *loaded.records.at(0);
    EXPECT_EQ(x.code.m_strCode, "A&B");
    // Characters written as references come back as the original UTF-8 text after loading.
    EXPECT_EQ(x.name, "한국 <\"x\"> 'y'");
    EXPECT_EQ(x.trades.at(0).comment, "看涨😀 & 加仓");

    // References and entities written by hand, a stray '&', GBK around them.
    WriteFile(m_path,
              "<?xml version=\"1.0\" encoding=\"gb2312\"?><totalTrainingRecord>"
              "<TrainingItem><config name=\"&#x4E2D;\xB9\xFA&#20154;&lt;&amp;x & y\"/>"
              "</TrainingItem></totalTrainingRecord>");
    CTotalTrainingRecord hand(m_path);
    ASSERT_TRUE(hand.Load());
    EXPECT_EQ(hand.records.at(0)->name, "中国人<&x & y");
}

TEST_F(RecordFileTest, LineBreaksAndTabsInTextsRoundTripExactly) {
    // The texts mix LF, CRLF, lone CR and tabs, because an XML reader folds such whitespace in
    // attributes unless it is written as references.
    const std::string comment = "第一行\n第二行\r\n\t缩进 \r末尾\n";
    const std::string name = "名称\t(测试)";
    CTotalTrainingRecord list(m_path);
    auto r = list.CreateRecord(0, 0, nullptr, CIndSecuCode(1, "600000"), name, 0, 0, 0, 1000, 0).record;
    r->trades.emplace_back().comment = comment;
    r->TrainStatus = kTrainStatusEnded;  // a "开始" read back is ended: it would differ
    ASSERT_TRUE(list.Save(20240105));
    const std::string first = ReadFile(m_path);
    // Written as character references: no raw line break or tab inside any attribute.
    EXPECT_NE(first.find("&#10;"), std::string::npos);
    EXPECT_NE(first.find("&#13;&#10;&#9;"), std::string::npos);
    EXPECT_EQ(first.find('\t'), std::string::npos);
    EXPECT_EQ(first.find('\r'), std::string::npos);

    CTotalTrainingRecord loaded(m_path);
    ASSERT_TRUE(loaded.Load());
    EXPECT_EQ(loaded.records.at(0)->trades.at(0).comment, comment);
    EXPECT_EQ(loaded.records.at(0)->name, name);
    // Loading and saving again must give the identical bytes, so a load followed by a save never
    // changes the file.
    ASSERT_TRUE(loaded.Save(20240105));
    EXPECT_EQ(ReadFile(m_path), first) << "a second save writes the same bytes";

    // A conforming reader (entities processed) sees the same texts, in GBK.
    tinyxml2::XMLDocument doc;
    // tinyxml2 resolves the references but leaves the GBK bytes alone, so the attribute is
    // converted with AnsiToUtf8 before it is compared with the UTF-8 original.
    ASSERT_EQ(doc.Parse(first.data(), first.size()), tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* item =
        doc.RootElement()->FirstChildElement("TrainingItem")->FirstChildElement("TradeDetail");
    ASSERT_NE(item, nullptr);
    const tinyxml2::XMLElement* trade = item->FirstChildElement("TradeDetailItem");
    ASSERT_NE(trade, nullptr);
    EXPECT_EQ(AnsiToUtf8(trade->Attribute("comment")), comment);
}

TEST_F(RecordFileTest, Utf8DeclaredFileIsReadByItsEncoding) {
    // A file that declares UTF-8 is decoded as UTF-8, not as GBK, so the emoji in the raw text
    // survives.
    WriteFile(m_path,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><totalTrainingRecord selected=\"0\">"
              "<TrainingItem><config name=\"贵州茅台😀\"/></TrainingItem></totalTrainingRecord>");
    CTotalTrainingRecord list(m_path);
    ASSERT_TRUE(list.Load());
    EXPECT_EQ(list.records.at(0)->name, "贵州茅台😀");
}

TEST_F(RecordFileTest, StopLevelsReloadAsSavedAndPartFormatStillReads) {
    CTotalTrainingRecord list(m_path);
    auto r = list.CreateRecord(0, 0, nullptr, CIndSecuCode(1, "600519"), "贵州茅台", 0, 0, 0,
                               100000, 0.0003).record;
    // Each pair must reload bit for bit. A third cannot be written exactly in a few decimals, so
    // the stop levels need their full digits, while 0.055 and 0.125 are short already.
    const double levels[][2] = {{0.055, 0.125}, {0.05, 0.1}, {0.0333, 1.0 / 3}, {0, 0}};
    for (const auto& lv : levels) {
        r->zy = lv[0];
        r->zs = lv[1];
        ASSERT_TRUE(list.Save(20240105));
        CTotalTrainingRecord loaded(m_path);
        ASSERT_TRUE(loaded.Load());
        EXPECT_EQ(loaded.records.at(0)->zy, lv[0]);
        EXPECT_EQ(loaded.records.at(0)->zs, lv[1]);
    }
    // Round values keep the two-decimal form.
    EXPECT_NE(ReadFile(m_path).find("zy=\"0.00\" zs=\"0.00\""), std::string::npos);

    // A file in the two-decimal form is still read: zy and zs at two decimals, commitrate at six,
    // and capital at two.
    WriteFile(
        m_path,
        "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n"
        "<totalTrainingRecord selected=\"0\" TrainedNum=\"0\">\n"
        " <TrainingItem><config market=\"1\" code=\"600000\" zy=\"0.06\" zs=\"0.13\" "
        "commitrate=\"0.000300\"/><Capital leftCapital=\"99999.97\" InitCapital=\"100000.00\" "
        "FrozenCapital=\"0.00\"/></TrainingItem>\n"
        "</totalTrainingRecord>\n");
    CTotalTrainingRecord old(m_path);
    ASSERT_TRUE(old.Load());
    EXPECT_EQ(old.records.at(0)->zy, 0.06);
    EXPECT_EQ(old.records.at(0)->zs, 0.13);
    EXPECT_EQ(old.records.at(0)->commitrate, 0.0003);
    EXPECT_EQ(old.records.at(0)->leftCapital, 99999.97);
}

TEST_F(RecordFileTest, MissingElementsReadAsDefaultsAndBooksExist) {
    // Children in another order, attributes and whole elements missing, a code text longer
    // than a record keeps, GBK texts.
    const std::string longCode(200, '9');
    WriteFile(m_path,
              "<?xml version=\"1.0\" encoding=\"gb2312\"?>\n"
              "<totalTrainingRecord selected=\"1\">\n"
              " <TrainingItem>\n"
              "  <Capital leftCapital=\"5000.5\"/>\n"
              "  <config market=\"2\" code=\"" +
                  longCode +
                  "\" name=\"\xC6\xBD\xB0\xB2\" T0=\"1\"/>\n"
                  "  <TradeDetail><TradeDetailItem TradeDate=\"20240102\" vol=\"100\" "
                  "comment=\"\xD6\xB9\xD3\xAF\"/></TradeDetail>\n"
                  " </TrainingItem>\n"
                  " <TrainingItem/>\n"
                  "</totalTrainingRecord>\n");
    CTotalTrainingRecord list(m_path);
    ASSERT_TRUE(list.Load());
    ASSERT_EQ(list.records.size(), 2u);
    // Without a TrainedNum attribute on the root, loading adds nothing to the day counter.
    EXPECT_EQ(TrainedNumCounter().size(), 0u);
    const CTrainingRecord& a = *list.records[0];
    EXPECT_EQ(a.leftCapital, 5000.5);
    EXPECT_EQ(a.InitCapital, 0);
    EXPECT_EQ(a.code.m_nMarket, 2);
    EXPECT_EQ(a.code.m_strCode, longCode.substr(0, CTrainingRecord::kMaxCodeLength));
    EXPECT_EQ(a.name, "平安");
    EXPECT_EQ(a.T0, 1);
    EXPECT_EQ(a.StartDate, 0);
    EXPECT_EQ(a.quoteTime, 0);
    ASSERT_EQ(a.trades.size(), 1u);
    EXPECT_EQ(a.trades[0].comment, "止盈");
    EXPECT_EQ(a.trades[0].TradePrice, 0);

    // Sessions without books in the file still take every order.
    for (const auto& r : list.records) {
        ASSERT_TRUE(r->CallPos && r->PutPos);
        std::string msg;
        // Cash is set first, because the empty session loads with zero capital and its buy would
        // otherwise be refused.
        r->leftCapital = 10000;
        EXPECT_TRUE(r->Buy(100, 202401020000, msg, true, "", 10));
        EXPECT_TRUE(r->ShortSell(100, 202401020000, msg, "", 10));
        EXPECT_TRUE(r->Sell(100, 202401030000, msg, "", 10));
        EXPECT_TRUE(r->CoverShort(100, 202401030000, msg, "", 10));
        r->ApplyShareBonus(0.1);
        r->ApplyCashDividend(20240104, 0.1);
    }
    // Writing gives them both books.
    ASSERT_TRUE(list.Save(20240105));
    const std::string bytes = ReadFile(m_path);
    // Even an empty short book is written, with its averages at three decimals.
    EXPECT_NE(bytes.find("<PutPos aveCost=\"0.000\" avehl=\"0.000\"/>"), std::string::npos);
}

TEST_F(RecordFileTest, DamagedFileIsKeptAsideNotOverwritten) {
    // The document stops inside a session with no closing tags, as a write cut short would leave
    // it.
    const std::string damaged =
        "<?xml version=\"1.0\" encoding=\"gb2312\"?>\n<totalTrainingRecord selected=\"0\">\n"
        " <TrainingItem><config name=\"\xC6\xD6\xB7\xA2\"/>\n";  // cut off mid-write
    WriteFile(m_path, damaged);
    // The log writes while its marker file is there.
    const fs::path logDir = m_dir.Path() / "log";
    fs::create_directories(logDir);
    WriteFile(logDir / "log.dat", "");
    // Points the log at the scratch directory so that the kept-aside message can be read back from
    // log.txt.
    SetLogDirectory(logDir.string());
    GetAppLog().Open(LogFilePath("log.txt"));
    CTotalTrainingRecord list(m_path);
    EXPECT_FALSE(list.Load());
    // The log is closed before it is read, and the directory is reset so later tests do not write
    // into this scratch log.
    GetAppLog().Close();
    SetLogDirectory("");
    EXPECT_NE(ReadFile((logDir / "log.txt").string()).find("kept aside as"), std::string::npos);
    EXPECT_TRUE(list.records.empty());
    // Exactly one copy is set aside, and it holds the damaged bytes unchanged.
    const auto aside = AsideFiles();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadFile(aside[0].string()), damaged);

    // The next save starts a fresh file and leaves the damaged one alone.
    ASSERT_NE(
        list.CreateRecord(0, 0, nullptr, CIndSecuCode(1, "600000"), "浦发银行", 0, 0, 0, 1000, 0).record,
        nullptr);
    EXPECT_TRUE(fs::exists(m_path));
    EXPECT_EQ(ReadFile(aside[0].string()), damaged);
    CTotalTrainingRecord again(m_path);
    ASSERT_TRUE(again.Load());
    EXPECT_EQ(again.records.size(), 1u);

    // An empty file and one without a root element are not records either.
    for (const std::string& bytes : {std::string(), std::string("<?xml version=\"1.0\"?>\n")}) {
        // Removing the whole directory also removes the earlier aside copy, so a count of one
        // proves that this load set exactly one new copy aside.
        fs::remove_all(fs::path(m_path).parent_path());
        WriteFile(m_path, bytes);
        CTotalTrainingRecord l(m_path);
        EXPECT_FALSE(l.Load());
        EXPECT_EQ(AsideFiles().size(), 1u);
    }
}

TEST_F(RecordFileTest, SessionWritesIntoAnyPrinter) {
    // Outside the record file a session prints as plain UTF-8 XML and reads back.
    CTrainingRecord r(nullptr, CIndSecuCode(1, "600000"), 0, 0, 0, 0, 0, 1000, "浦发 & <银行>", 0);
    tinyxml2::XMLPrinter printer;
    r.WriteXml(printer);
    tinyxml2::XMLDocument doc;
    // The printer output is UTF-8, so tinyxml2 reads the name back with its ampersand and angle
    // brackets unchanged.
    ASSERT_EQ(doc.Parse(printer.CStr()), tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* config = doc.RootElement()->FirstChildElement("config");
    ASSERT_NE(config, nullptr);
    EXPECT_STREQ(config->Attribute("name"), "浦发 & <银行>");
    EXPECT_STREQ(config->Attribute("code"), "600000");
}

TEST_F(RecordFileTest, HostileNumbersLoadAndTradeWithoutHarm) {
    // Values no session writes: extreme counts, a holding out of date order, a negative
    // one, a time past any calendar. Every operation must stay defined and keep going.
    WriteFile(m_path,
              "<?xml version=\"1.0\" encoding=\"gb2312\"?>\n<totalTrainingRecord>"
              "<TrainingItem>"
              "<Quote price=\"10\" dataType=\"4\" quoteTime=\"9223372036854775807\"/>"
              "<config T0=\"1\" CanPut=\"1\" zy=\"0.01\" zs=\"0.01\" commitrate=\"0\"/>"
              "<Capital leftCapital=\"1e300\" InitCapital=\"1000\" FrozenCapital=\"0\"/>"
              "<CallPos aveCost=\"1\" avehl=\"0\"><item pos=\"2147483647\" date=\"20240102\"/>"
              "<item pos=\"-2147483648\" date=\"20230101\"/><item pos=\"2147483647\" "
              "date=\"20240103\"/></CallPos>"
              "<PutPos aveCost=\"1\" avehl=\"0\"><item pos=\"2147483647\" date=\"20240102\"/>"
              "<item pos=\"2147483647\" date=\"20240103\"/></PutPos>"
              "</TrainingItem></totalTrainingRecord>");
    CTotalTrainingRecord list(m_path);
    ASSERT_TRUE(list.Load());
    ASSERT_EQ(list.records.size(), 1u);
    CTrainingRecord& r = *list.records[0];
    std::string msg;
    // Shares a book cannot count are refused, whatever the cash, and say why.
    EXPECT_FALSE(r.Buy(1, 202401030000, msg, true, "", 10));
    EXPECT_EQ(msg, CTrainingRecord::kRefusedBookFull);
    msg.clear();
    EXPECT_FALSE(r.ShortSell(1, 202401030000, msg, "", 10));
    EXPECT_EQ(msg, CTrainingRecord::kRefusedBookFull);
    // A refused order leaves cash, frozen cash and the trade list as they were.
    EXPECT_EQ(r.leftCapital, 1e300);
    EXPECT_EQ(r.FrozenCapital, 0);
    EXPECT_TRUE(r.trades.empty());
    // Holdings keep the file's order, so the last item is still the 20240103 one even though an
    // earlier date sits between the two others.
    EXPECT_EQ(r.CallPos->holdings.back(), (PositionHolding{2147483647, 20240103}));
    // The results of these calls are not checked: each must only run on these extreme values
    // without failing, and the save and load after them must still succeed.
    r.Buy(2147483647, 202401040000, msg, true, "", 10);
    r.ShortSell(2147483647, 202401040000, msg, "", 10);
    r.Sell(2147483647, 202401030000, msg, "", 10);
    r.CoverShort(2147483647, 202401030000, msg, "", 10);
    r.ApplyShareBonus(10);
    r.ApplyCashDividend(20240104, 1);
    r.BuyRightsIssue(20240104, msg, 100, 1);
    r.UpdateAsset(20240104, 10);
    r.GetMaxBuyVolume(1e-300);
    r.price = 1000;
    r.CheckStopProfitLoss(true);
    r.price = 0.001;
    r.CheckStopProfitLoss(false);
    EXPECT_TRUE(list.Save(20240105));
    CTotalTrainingRecord again(m_path);
    EXPECT_TRUE(again.Load());

    // A stop on a day bar whose time no calendar holds still closes the position.
    CTrainingRecord d(nullptr, CIndSecuCode(1, "600000"), 1, 0, 0, 0, 0, 100000, "", 0);
    ASSERT_TRUE(d.Buy(100, 202401020000, msg, true, "", 10));
    d.zy = 0.05;
    d.dataType = 4;
    d.quoteTime = (int64_t{1} << 50) + 20240103;  // reads as 20240103 where 32 bits are kept
    d.price = 11;
    // 11 against a cost of 10 is a 10% gain, above the 0.05 stop, so the check must fire and sell
    // everything even though the bar time is not a calendar date.
    EXPECT_TRUE(d.CheckStopProfitLoss(true));
    EXPECT_EQ(d.GetPositionVolume(true), 0);
}

TEST_F(RecordFileTest, SavesWhenSessionsAreCreatedEndedAndResumed) {
    CTotalTrainingRecord list(m_path);
    // CreateRecord saves immediately, so a second list can load the session straight away.
    auto r = list.CreateRecord(0, 1, nullptr, CIndSecuCode(1, "600000"), "浦发银行", 0, 0, 0,
                               100000, 0.0003).record;
    EXPECT_EQ(list.GetSelected(), 0);
    EXPECT_EQ(list.GetSelectedRecord(), r);
    {
        CTotalTrainingRecord disk(m_path);
        ASSERT_TRUE(disk.Load());
        ASSERT_EQ(disk.records.size(), 1u);
        EXPECT_NE(FileBytes(m_path).find("TrainStatus=\"0\""), std::string::npos) << "saved waiting for its bars";
        // A session saved while waiting for its bars is written with status "0" but loads as
        // ended, so it never blocks a new session.
        EXPECT_EQ(disk.records[0]->TrainStatus, kTrainStatusEnded) << "read back, it holds no place";
    }
    r->TrainStatus = kTrainStatusRunning;  // its chart built the bars
    r->AddStartAssetPoint();
    list.EndSession(*r);
    // Only an ended session is resumed here; kNone means the resume was accepted, and the file
    // then shows it running.
    ASSERT_EQ(list.ResumeSession(*r), SessionRefusal::kNone);
    {
        CTotalTrainingRecord disk(m_path);
        ASSERT_TRUE(disk.Load());
        EXPECT_TRUE(disk.HasRunningRecord());
    }
    list.EndSession(*r);
    {
        CTotalTrainingRecord disk(m_path);
        ASSERT_TRUE(disk.Load());
        EXPECT_EQ(disk.records[0]->TrainStatus, kTrainStatusEnded);
        EXPECT_FALSE(disk.HasRunningRecord());
    }
    // Selecting past the end leaves no selected record instead of pointing outside the list.
    list.Select(5);
    EXPECT_EQ(list.GetSelectedRecord(), nullptr);
}

TEST_F(RecordFileTest, GuestCounterKeepsOnlyTodaysEntry) {
    CTotalTrainingRecord list(m_path);
    TrainedNumCounter()[20240105] = 3;
    ASSERT_TRUE(list.Save(20240105));
    TrainedNumCounter().clear();
    ASSERT_TRUE(CTotalTrainingRecord(m_path).Load());
    EXPECT_EQ(TrainedNumCounter()[20240105], 3);

    // The counter holds only 20240105, so a save dated the next day writes a count of zero:
    // 20240106 * 10000 + 0 = 202401060000.
    ASSERT_TRUE(list.Save(20240106));
    EXPECT_NE(ReadFile(m_path).find("TrainedNum=\"202401060000\""), std::string::npos);
}

TEST_F(RecordFileTest, HundredsOfSessions) {
    CTotalTrainingRecord list(m_path);
    for (int i = 0; i < 400; ++i) {
        auto r = std::make_shared<CTrainingRecord>(
            nullptr, CIndSecuCode(1 + i % 2, std::to_string(600000 + i)), i % 2, 1, 0, 0, 0,
            100000 + i, "训练" + std::to_string(i), 0.0003);
        list.records.push_back(r);
        std::string msg;
        for (int d = 0; d < 5; ++d) {
            // The product is taken as long long because 20240102 * 10000 exceeds 32 bits. Day d
            // trades at price 10 + d, with time 0000 of that date.
            ASSERT_TRUE(r->Buy(100, (20240102 + d) * 10000LL, msg, true,
                               "第" + std::to_string(d) + "笔", 10 + d));
        }
        r->TrainStatus = kTrainStatusEnded;
        if (i % 100 == 0) {
            // Saves at i = 0, 100, 200 and 300 write a growing list before the final save.
            ASSERT_TRUE(list.Save(20240105));  // saved now and then, as sessions come and go
        }
    }
    list.Select(399);
    ASSERT_TRUE(list.Save(20240105));
    CTotalTrainingRecord loaded(m_path);
    ASSERT_TRUE(loaded.Load());
    ASSERT_EQ(loaded.records.size(), 400u);
    EXPECT_EQ(loaded.GetSelectedRecord(), loaded.records[399]);
    // Spot checks on the first, a middle and the last session, with the index traced in any
    // failure message.
    for (int i : {0, 137, 399}) {
        SCOPED_TRACE(i);
        ExpectSameRecord(*list.records[i], *loaded.records[i]);
        EXPECT_EQ(loaded.records[i]->name, "训练" + std::to_string(i));
        EXPECT_EQ(loaded.records[i]->trades[4].comment, "第4笔");
    }
}

struct Dated {
    int32_t date;
    int expected;  // position in the selection, -1 when left out
};

TEST_F(RecordFileTest, WeekMonthAndYearSelections) {
    // Builds an unsaved list whose sessions carry only a TrainingDate; the path is never written.
    auto listOf = [](std::initializer_list<int32_t> dates) {
        CTotalTrainingRecord list("unused");
        for (int32_t d : dates) {
            auto r = std::make_shared<CTrainingRecord>();
            r->TrainingDate = d;
            list.records.push_back(r);
        }
        return list;
    };
    auto datesOf = [](const CTotalTrainingRecord::RecordList& v) {
        std::vector<int32_t> out;
        for (const auto& r : v) out.push_back(r->TrainingDate);
        return out;
    };
    // 2024-01-06 Saturday, 01-07 Sunday, 01-08 Monday.
    CTotalTrainingRecord::RecordList week;
    // Every expectation fits a scan from the last record backwards that stops at the first record
    // outside that record's week, month or year, listing hits newest first. Here Monday and Sunday
    // are kept and Saturday ends the scan.
    listOf({20240106, 20240107, 20240108}).SelectThisWeek(week);
    EXPECT_EQ(datesOf(week), (std::vector<int32_t>{20240108, 20240107}));

    // A Wednesday eight days before a Thursday is another week.
    week.clear();
    listOf({20240103, 20240110, 20240111}).SelectThisWeek(week);
    EXPECT_EQ(datesOf(week), (std::vector<int32_t>{20240111, 20240110}));

    CTotalTrainingRecord::RecordList month, year;
    // The month scan keeps 0212 and 0210, then stops at 20240105, so 20240201 is left out even
    // though it falls in February. The year scan runs on until 20230115.
    const auto list = listOf({20230115, 20240115, 20240201, 20240105, 20240210, 20240212});
    list.SelectThisMonth(month);
    EXPECT_EQ(datesOf(month), (std::vector<int32_t>{20240212, 20240210}));
    list.SelectThisYear(year);
    EXPECT_EQ(datesOf(year),
              (std::vector<int32_t>{20240212, 20240210, 20240105, 20240201, 20240115}));

    CTotalTrainingRecord::RecordList none;
    // An empty list selects nothing.
    listOf({}).SelectThisWeek(none);
    EXPECT_TRUE(none.empty());
}

// --- the journal: an order's session is kept at once, the file follows behind ---

std::string FileBytes(const std::string& path) {
    // Reads in binary so the bytes are compared exactly. A missing file gives an empty string, so
    // an emptied journal and an absent one look alike.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(RecordFileTest, ASessionSavedAloneIsInTheFileOnceFoldedAndTheJournalEmpties) {
    CTotalTrainingRecord list(m_path);
    auto plain = list.CreateRecord(1, 0, nullptr, CIndSecuCode(2, "000001"), "平安银行", 0, 1, 0,
                                   50000, 0.0003).record;
    list.EndSession(*plain);  // one session runs at a time
    auto busy = AddBusySession(list);
    // Flush makes the pending writes reach the file before the order below.
    list.Flush();
    std::string msg;
    ASSERT_TRUE(busy->Sell(300, 202301061000, msg, "止盈", 11));
    // SaveSession hands over only this session's change; the following Flush folds it into the
    // file and leaves the journal empty.
    ASSERT_TRUE(list.SaveSession(*busy, 20240105));
    list.Flush();
    EXPECT_EQ(FileBytes(m_path + ".journal"), "") << "folded: nothing left to replay";

    // Byte for byte what a whole save writes.
    const std::string folded = FileBytes(m_path);
    const std::string whole = m_dir.File("whole.xml");
    // Redirects the whole save to a second file, so the folded file stays as it was to compare
    // against.
    list.SetFilePath(whole);
    ASSERT_TRUE(list.Save(20240105));
    EXPECT_EQ(FileBytes(whole), folded);

    CTotalTrainingRecord loaded(m_path);
    ASSERT_TRUE(loaded.Load());
    ASSERT_EQ(loaded.records.size(), 2u);
    ExpectSameRecord(*plain, *loaded.records[0]);
    ExpectSameRecord(*busy, *loaded.records[1]);
}

// Orders after the first hand the writer their session's text and the head alone; whatever
// came between (another order, a session listed twice, a new selection, a whole save of a
// status change), the file each time is byte for byte what a whole save writes.
TEST_F(RecordFileTest, EveryOrderLeavesTheFileAWholeSaveWouldWrite) {
    CTotalTrainingRecord list(m_path);
    auto plain = list.CreateRecord(1, 0, nullptr, CIndSecuCode(2, "000001"), "平安银行", 0, 1, 0,
                                   50000, 0.0003).record;
    list.EndSession(*plain);  // one session runs at a time
    auto busy = AddBusySession(list);
    const std::string whole = m_dir.File("whole/totalRecord.xml");
    fs::create_directories(fs::path(whole).parent_path());
    // What a whole save of the same sessions writes, made by a second list: a whole save of
    // this one would make its next order hand over a whole version again.
    auto expectWhole = [&](const char* step) {
        list.Flush();
        CTotalTrainingRecord mirror(whole);
        // The mirror shares the same session objects and copies the selection, so its whole save
        // writes the state this list should already hold on disk.
        mirror.records = list.records;
        mirror.Select(list.GetSelected());
        ASSERT_TRUE(mirror.Save(20240105)) << step;
        EXPECT_EQ(FileBytes(m_path), FileBytes(whole)) << step;
        EXPECT_EQ(FileBytes(m_path + ".journal"), "") << step;
    };
    std::string msg;
    const struct {
        const char* step;
        std::function<void()> change;
        // The session whose order is handed to SaveSession after the change.
        CTrainingRecord* saved;
    } steps[] = {
        {"first order", [&] { ASSERT_TRUE(busy->Sell(100, 202301061000, msg, "一", 11)); }, busy.get()},
        {"second order", [&] { ASSERT_TRUE(busy->Sell(100, 202301061030, msg, "二", 11.2)); }, busy.get()},
        {"the other session", [&] { ASSERT_TRUE(plain->Buy(100, 202301061000, msg, true, "三", 10)); }, plain.get()},
        {"another selection", [&] { list.Select(0); }, busy.get()},
        {"a session ended between", [&] {
             // Ending a session performs its own save between two orders, and the next order's
             // file must still match a whole save.
             list.EndSession(*plain);
             ASSERT_TRUE(busy->Sell(100, 202301061100, msg, "四", 11.4));
         }, busy.get()},
        {"listed twice", [&] {
             // The same session object is listed twice, so every order must change both of its
             // places in the file.
             list.records.push_back(busy);
             ASSERT_TRUE(busy->Buy(100, 202301061130, msg, true, "五", 11.1));
         }, busy.get()},
        {"listed twice, again", [&] { ASSERT_TRUE(busy->Sell(100, 202301061300, msg, "六", 11.3)); }, busy.get()},
    };
    for (const auto& s : steps) {
        s.change();
        ASSERT_TRUE(list.SaveSession(*s.saved, 20240105)) << s.step;
        expectWhole(s.step);
    }
    CTotalTrainingRecord loaded(m_path);
    ASSERT_TRUE(loaded.Load());
    ASSERT_EQ(loaded.records.size(), 3u);
    EXPECT_EQ(loaded.records[0]->TrainStatus, kTrainStatusEnded);
    // The third entry is the second listing of the busy session, so it ends with the last order
    // too.
    EXPECT_EQ(loaded.records[2]->trades.back().comment, "六");
    EXPECT_EQ(loaded.records[1]->trades.size(), busy->trades.size());
}

// The journal's writer keeps the version it wrote: changed parts land on it, a newer part at
// an index replaces one not yet written, a whole version replaces what was pending.
TEST_F(RecordFileTest, TheJournalsWriterPutsChangedPartsOnTheVersionItHas) {
    fs::create_directories(fs::path(m_path).parent_path());
    CRecordJournal journal(m_path);
    // Parts are shared immutable strings; the file is their concatenation in index order.
    auto part = [](const char* s) { return std::make_shared<const std::string>(s); };
    using Change = CRecordJournal::Change;
    journal.Fold({part("<h>"), part("a"), part("b"), part("</h>")});
    journal.Drain();
    EXPECT_EQ(FileBytes(m_path), "<h>ab</h>");

    // Index 2 names the third part, "b", so only that part is replaced.
    const Change second[] = {{2, part("B")}};
    journal.FoldChanges(second);
    journal.Drain();
    EXPECT_EQ(FileBytes(m_path), "<h>aB</h>");

    // Hold keeps the writer from reaching the file, so the changes queue up. The two changes at
    // index 1 collapse to the newer "A2", and FoldCount rises by one.
    journal.Hold(true);
    const uint64_t folds = journal.FoldCount();
    const Change first[] = {{1, part("A1")}};
    const Change both[] = {{1, part("A2")}, {0, part("<H>")}};
    journal.FoldChanges(first);
    journal.FoldChanges(both);
    journal.Hold(false);
    journal.Drain();
    EXPECT_EQ(FileBytes(m_path), "<H>A2B</h>");
    EXPECT_EQ(journal.FoldCount(), folds + 1) << "changes waiting together are written once";

    journal.Hold(true);
    const Change stale[] = {{1, part("lost")}};
    journal.FoldChanges(stale);
    // A whole version replaces the queued change together with the version it was meant for, so
    // only the change made after it lands: "<x>Y</x>".
    journal.Fold({part("<x>"), part("y"), part("</x>")});
    const Change onNew[] = {{1, part("Y")}};
    journal.FoldChanges(onNew);
    journal.Hold(false);
    journal.Drain();
    EXPECT_EQ(FileBytes(m_path), "<x>Y</x>");
}

// A change the writer cannot place is left out of the file, and the journal that holds the
// order is kept for the next load; changes on a writer that has no version leave the file.
TEST_F(RecordFileTest, AChangeTheWriterCannotPlaceKeepsTheJournal) {
    fs::create_directories(fs::path(m_path).parent_path());
    auto part = [](const char* s) { return std::make_shared<const std::string>(s); };
    using Change = CRecordJournal::Change;
    {
        CRecordJournal fresh(m_path);
        // The file is written after the journal is created, so this journal has no version of it.
        std::ofstream(m_path, std::ios::binary) << "as it was";
        ASSERT_TRUE(fresh.Append(0, 0, 0, "<TrainingItem/>"));
        const Change one[] = {{1, part("z")}};
        // With no version to change, the writer leaves the file as it was, and the appended
        // journal entry stays.
        fresh.FoldChanges(one);
        fresh.Drain();
        EXPECT_EQ(FileBytes(m_path), "as it was");
        EXPECT_NE(FileBytes(m_path + ".journal"), "");
    }
    CRecordJournal journal(m_path);
    journal.Fold({part("<h>"), part("a"), part("</h>")});
    journal.Drain();
    EXPECT_EQ(FileBytes(m_path + ".journal"), "") << "a whole version empties the journal";
    ASSERT_TRUE(journal.Append(0, 0, 0, "<TrainingItem/>"));
    // Index 7 lies past the three parts and is dropped, while index 1 still lands. Because one
    // change could not be placed, the journal entry is kept.
    const Change past[] = {{7, part("z")}, {1, part("b")}};
    journal.FoldChanges(past);
    journal.Drain();
    EXPECT_EQ(FileBytes(m_path), "<h>b</h>");
    EXPECT_NE(FileBytes(m_path + ".journal"), "") << "the entry stays for the next load";
}

TEST_F(RecordFileTest, OrdersKeptInTheJournalSurviveAKillBeforeTheFileIsRewritten) {
    std::string msg;
    {
        CTotalTrainingRecord list(m_path);
        auto busy = AddBusySession(list);
        list.Flush();
        const std::string before = FileBytes(m_path);
        ASSERT_NE(list.Journal(), nullptr);
        list.Journal()->Hold(true);  // the writer never gets to the file: a kill
        ASSERT_TRUE(busy->Sell(300, 202301061000, msg, "一", 11));
        ASSERT_TRUE(list.SaveSession(*busy, 20240105));
        // This session is pushed straight into the list without CreateRecord, so only the journal
        // entry from SaveSession brings it into a later load.
        auto second = std::make_shared<CTrainingRecord>(nullptr, CIndSecuCode(2, "000001"), 1, 0, 0, 1, 0,
                                                        50000, "平安银行", 0.0003);
        list.records.push_back(second);
        list.Select(1);
        ASSERT_TRUE(second->Buy(100, 202301061000, msg, true, "二", 10));
        ASSERT_TRUE(list.SaveSession(*second, 20240105));
        EXPECT_EQ(FileBytes(m_path), before) << "the file itself is not rewritten";
        // Copies of what a killed process leaves: the file and the journal as they are now.
        fs::create_directories(m_dir.File("killed"));
        fs::copy_file(m_path, m_dir.File("killed/totalRecord.xml"), fs::copy_options::overwrite_existing);
        fs::copy_file(m_path + ".journal", m_dir.File("killed/totalRecord.xml.journal"),
                      fs::copy_options::overwrite_existing);
        // Releases the hold before the list goes out of scope; the copies taken above stay as the
        // file was while held.
        list.Journal()->Hold(false);
    }
    CTotalTrainingRecord loaded(m_dir.File("killed/totalRecord.xml"));
    ASSERT_TRUE(loaded.Load());
    ASSERT_EQ(loaded.records.size(), 2u);
    // The journal carries the selection as well as the orders, so the second session comes back
    // selected.
    EXPECT_EQ(loaded.GetSelected(), 1);
    EXPECT_EQ(loaded.records[0]->trades.back().comment, "一");
    ASSERT_EQ(loaded.records[1]->trades.size(), 1u);
    EXPECT_EQ(loaded.records[1]->trades[0].comment, "二");
    // The load folded the journal into the file and emptied it.
    EXPECT_EQ(FileBytes(m_dir.File("killed/totalRecord.xml.journal")), "");
    // A second load from the folded file alone must give the same sessions as the load that
    // replayed the journal.
    CTotalTrainingRecord again(m_dir.File("killed/totalRecord.xml"));
    ASSERT_TRUE(again.Load());
    ASSERT_EQ(again.records.size(), 2u);
    ExpectSameRecord(*loaded.records[0], *again.records[0]);
}

TEST_F(RecordFileTest, ATornJournalEntryIsLeftOutAndTheEntriesBeforeItKept) {
    CTotalTrainingRecord list(m_path);
    auto busy = AddBusySession(list);
    list.Flush();
    list.Journal()->Hold(true);
    std::string msg;
    ASSERT_TRUE(busy->Sell(300, 202301061000, msg, "kept", 11));
    ASSERT_TRUE(list.SaveSession(*busy, 20240105));
    const std::string kept = FileBytes(m_path + ".journal");
    ASSERT_TRUE(busy->Sell(100, 202301061000, msg, "torn", 11));
    ASSERT_TRUE(list.SaveSession(*busy, 20240105));
    const std::string both = FileBytes(m_path + ".journal");
    // The second entry must be longer than 10 bytes so that the cut at kept.size() + 5 falls
    // inside it.
    ASSERT_GT(both.size(), kept.size() + 10);
    const std::string copy = m_dir.File("torn/totalRecord.xml");
    fs::create_directories(fs::path(copy).parent_path());
    fs::copy_file(m_path, copy);
    const struct {
        size_t cut;
        const char* lastComment;
    } cases[] = {
        {both.size() - 1, "kept"},           // the last line break missing
        {kept.size() + 5, "kept"},           // inside the second header
        {kept.size(), "kept"},               // exactly the first entry
        {both.size(), "torn"},               // whole
        {kept.size() - 3, ""},               // the first torn too: the file alone (as created)
    };
    for (const auto& c : cases) {
        // Writes only the first cut bytes of the two-entry journal, as a write killed at that
        // point would leave it.
        std::ofstream(copy + ".journal", std::ios::binary | std::ios::trunc).write(both.data(), long(c.cut));
        // The file is restored each time because a load folds the journal into it.
        fs::copy_file(m_path, copy, fs::copy_options::overwrite_existing);
        CTotalTrainingRecord loaded(copy);
        ASSERT_TRUE(loaded.Load()) << c.cut;
        ASSERT_EQ(loaded.records.size(), 1u);
        const auto& trades = loaded.records[0]->trades;
        const auto last = std::find_if(trades.rbegin(), trades.rend(),
                                       [](const TradeDetailItem& t) { return !t.comment.empty(); });
        // The last trade with a comment tells which entries were replayed: "torn" only when the
        // whole second entry, including its final line break, is present.
        EXPECT_EQ(last == trades.rend() ? std::string() : last->comment, c.lastComment) << c.cut;
    }
    list.Journal()->Hold(false);
}

}  // namespace
