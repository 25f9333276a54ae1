// Elements of one session in the record file; see TotalTrainingRecord.h for the file.

#include <algorithm>
#include <span>
#include <string_view>
#include <vector>

#include "training/RecordXml.h"
#include "training/TrainingRecord.h"

using namespace recordxml;
using tinyxml2::XMLElement;
using tinyxml2::XMLPrinter;

namespace {

// Returns only the first child of that name, or null, so a section that appears twice is read
// once.
const XMLElement* Child(const XMLElement& e, const char* name) {
    return e.FirstChildElement(name);
}

}  // namespace

// ReadAttributes passes each attribute as its index in kFields, so the case numbers must follow
// that list's order. The writer below uses the same names, so a written trade reads back.
void TradeDetailItem::ReadXml(const XMLElement& e) {
    static const char* const kFields[] = {
        "TradeDate", "TradeTime", "opdir",     "bsdir",  "TradePrice", "cost",  "vol",
        "Turnover",  "GainLoss",  "GLPercent", "praise", "comment",    "commit"};
    ReadAttributes(e, kFields, [this](size_t field, std::string_view v) {
        switch (field) {
            case 0:
                TradeDate = Int(v);
                break;
            case 1:
                TradeTime = Int(v);
                break;
            case 2:
                // The file's integer is narrowed to int8_t, as are bsdir and praise.
                opdir = static_cast<int8_t>(Int(v));
                break;
            case 3:
                bsdir = static_cast<int8_t>(Int(v));
                break;
            case 4:
                TradePrice = ParseDouble(v);
                break;
            case 5:
                cost = ParseDouble(v);
                break;
            case 6:
                vol = Int(v);
                break;
            case 7:
                Turnover = ParseDouble(v);
                break;
            case 8:
                GainLoss = ParseDouble(v);
                break;
            case 9:
                GLPercent = ParseDouble(v);
                break;
            case 10:
                praise = static_cast<int8_t>(Int(v));
                break;
            case 11:
                // Undoes the escaping WriteText applies to the comment.
                comment = UnescapeFileText(v);
                break;
            case 12:
                commit = ParseDouble(v);
                break;
        }
    });
}

namespace {

// The element writers serve both the file's own writer and any tinyxml2 printer.
template <class P>
void WriteTrade(P& p, const TradeDetailItem& t) {
    // Shared by TradeDetailItem::WriteXml and WriteRecord, so a trade inside a record has the same
    // layout as one written alone.
    p.OpenElement("TradeDetailItem");
    WriteInt(p, "TradeDate", t.TradeDate);
    WriteInt(p, "TradeTime", t.TradeTime);
    WriteInt(p, "opdir", t.opdir);
    WriteInt(p, "bsdir", t.bsdir);
    WriteFixed(p, "TradePrice", t.TradePrice, 3);
    WriteFixed(p, "cost", t.cost, 3);
    WriteInt(p, "vol", t.vol);
    WriteFixed(p, "Turnover", t.Turnover, 3);
    WriteFixed(p, "GainLoss", t.GainLoss, 3);
    WriteExact(p, "GLPercent", t.GLPercent, 3);
    WriteInt(p, "praise", t.praise);
    WriteText(p, "comment", t.comment);
    WriteFixed(p, "commit", t.commit, 3);
    p.CloseElement();
}

}  // namespace

void TradeDetailItem::WriteXml(XMLPrinter& p) const {
    WriteTrade(p, *this);
}

// Reads the two averages, then appends one holding per "item" child in file order. Holdings
// already in the book stay, so the caller passes a new book.
void CFullPositon::ReadXml(const XMLElement& e) {
    static const char* const kFields[] = {"aveCost", "avehl"};
    ReadAttributes(e, kFields, [this](size_t field, std::string_view v) {
        (field == 0 ? aveCost : avehl) = ParseDouble(v);
    });
    static const char* const kItemFields[] = {"pos", "date"};
    for (const XMLElement* item = e.FirstChildElement("item"); item;
         item = item->NextSiblingElement("item")) {
        // The holding is added before its attributes are read, so an item lacking pos or date
        // keeps PositionHolding's defaults.
        PositionHolding& h = holdings.emplace_back();
        ReadAttributes(*item, kItemFields, [&h](size_t field, std::string_view v) {
            (field == 0 ? h.pos : h.date) = Int(v);
        });
    }
}

namespace {

template <class P>
void WriteBook(P& p, const CFullPositon& book, const char* elementName) {
    // The element name comes from the caller, so one layout serves both PutPos and CallPos.
    p.OpenElement(elementName);
    WriteExact(p, "aveCost", book.aveCost, 3);
    WriteExact(p, "avehl", book.avehl, 3);
    for (const PositionHolding& h : book.holdings) {
        p.OpenElement("item");
        WriteInt(p, "pos", h.pos);
        WriteInt(p, "date", h.date);
        p.CloseElement();
    }
    p.CloseElement();
}

}  // namespace

void CFullPositon::WriteXml(XMLPrinter& p, const char* elementName) const {
    WriteBook(p, *this, elementName);
}

// Each section is read only when its element is present; otherwise its fields keep their values.
// Trades and assets are appended to what the record already holds, which ReadSessionStep depends
// on.
void CTrainingRecord::ReadXml(const XMLElement& e) {
    if (const XMLElement* d = Child(e, "TrainingDate")) {
        static const char* const kFields[] = {"StartDate",      "EndDate",      "WantDays",
                                              "BeginTrainDate", "EndTrainDate", "EndTrainTime",
                                              "TrainDays",      "TrainingDate", "TrainingTime"};
        // Parallel to kFields index by index; the lambda writes through targets[field].
        int32_t* const targets[] = {&StartDate,      &EndDate,      &WantDays,
                                    &BeginTrainDate, &EndTrainDate, &EndTrainTime,
                                    &TrainDays,      &TrainingDate, &TrainingTime};
        ReadAttributes(*d, kFields,
                       [&targets](size_t field, std::string_view v) { *targets[field] = Int(v); });
    }
    if (const XMLElement* q = Child(e, "Quote")) {
        static const char* const kFields[] = {"open",     "high",     "low",
                                              "price",    "preclose", "volume",
                                              "dataType", "period",   "quoteTime"};
        // Indices 0 to 4 of kFields, used by the default branch; indices 5 to 8 have their own
        // cases.
        double* const prices[] = {&open, &high, &low, &price, &preclose};
        ReadAttributes(*q, kFields, [&](size_t field, std::string_view v) {
            switch (field) {
                case 5:
                    // volume is held as a double but read as a 64-bit integer, the form
                    // WriteRecord gives it.
                    volume = static_cast<double>(ParseInt64(v));
                    break;
                case 6:
                    dataType = static_cast<int16_t>(Int(v));
                    break;
                case 7:
                    period = static_cast<int16_t>(Int(v));
                    break;
                case 8:
                    quoteTime = ParseInt64(v);
                    break;
                default:
                    *prices[field] = ParseDouble(v);
                    break;
            }
        });
    }
    if (const XMLElement* c = Child(e, "config")) {
        static const char* const kFields[] = {"market",      "code",       "T0",
                                              "CanPut",      "hideDate",   "hideName",
                                              "name",        "commitrate", "TrainPeriodType",
                                              "TrainStatus", "zy",         "zs",
                                              "decimals"};
        ReadAttributes(*c, kFields, [this](size_t field, std::string_view v) {
            switch (field) {
                case 0:
                    code.m_nMarket = Int(v);
                    break;
                case 1:
                    code.m_strCode = UnescapeFileText(v);
                    break;
                case 2:
                    T0 = Int(v);
                    break;
                case 3:
                    CanPut = Int(v);
                    break;
                case 4:
                    hideDate = Int(v);
                    break;
                case 5:
                    hideName = Int(v);
                    break;
                case 6:
                    name = UnescapeFileText(v);
                    break;
                case 7:
                    commitrate = ParseDouble(v);
                    break;
                case 8:
                    TrainPeriodType = Int(v);
                    break;
                case 9:
                    TrainStatus = Int(v);
                    break;
                case 10:
                    zy = ParseDouble(v);
                    break;
                case 11:
                    zs = ParseDouble(v);
                    break;
                case 12: {
                    const int32_t decimals = Int(v);
                    // Any other value, for example 4, becomes 0, which means unknown to
                    // KeptPriceDecimals.
                    priceDecimals = decimals == 2 || decimals == 3 ? decimals : 0;
                    break;
                }
            }
        });
        // Cuts an overlong code at a UTF-8 character boundary. The loop steps back while the byte
        // at the cut is a continuation byte (10xxxxxx). Example: a three-byte character in bytes
        // 130 to 132 makes byte 131 a continuation byte, so the cut moves to 130 and resize keeps
        // bytes 0 to 129.
        if (code.m_strCode.size() > kMaxCodeLength) {
            size_t cut = kMaxCodeLength;
            while (cut > 0 && (static_cast<unsigned char>(code.m_strCode[cut]) & 0xC0) == 0x80)
                --cut;  // never split a character
            code.m_strCode.resize(cut);
        }
    }
    // The three capital figures map by index into targets.
    if (const XMLElement* m = Child(e, "Capital")) {
        static const char* const kFields[] = {"leftCapital", "InitCapital", "FrozenCapital"};
        double* const targets[] = {&leftCapital, &InitCapital, &FrozenCapital};
        ReadAttributes(*m, kFields, [&targets](size_t field, std::string_view v) {
            *targets[field] = ParseDouble(v);
        });
    }
    // The lists are sized once: grown item by item, a file of long sessions left the heap
    // strewn with the smaller arrays each growth gave up, which every later allocation of
    // the load then had to sort through.
    auto count = [](const XMLElement& list, const char* name) {
        // Walks the children once so that the reserve below is sized exactly.
        size_t n = 0;
        for (const XMLElement* item = list.FirstChildElement(name); item;
             item = item->NextSiblingElement(name))
            ++n;
        return n;
    };
    if (const XMLElement* t = Child(e, "TradeDetail")) {
        // Reserves on top of the present size, because the read appends.
        trades.reserve(trades.size() + count(*t, "TradeDetailItem"));
        for (const XMLElement* item = t->FirstChildElement("TradeDetailItem"); item;
             item = item->NextSiblingElement("TradeDetailItem")) {
            // Each trade is built in place and then filled from its element.
            trades.emplace_back().ReadXml(*item);
        }
    }
    if (const XMLElement* a = Child(e, "Asset")) {
        static const char* const kFields[] = {"asset", "date"};
        assets.reserve(assets.size() + count(*a, "item"));
        for (const XMLElement* item = a->FirstChildElement("item"); item;
             item = item->NextSiblingElement("item")) {
            // The date is parsed as 64 bits and narrowed to uint32_t.
            AssetPoint& point = assets.emplace_back();
            ReadAttributes(*item, kFields, [&point](size_t field, std::string_view v) {
                if (field == 0)
                    point.asset = ParseDouble(v);
                else
                    point.date = static_cast<uint32_t>(ParseInt64(v));
            });
        }
    }
    // A book missing from the file stays an empty book, so orders on it work.
    if (const XMLElement* p = Child(e, "PutPos")) {
        // A book in the file replaces the record's book with a new one, so unlike trades and
        // assets its earlier holdings are dropped.
        PutPos = std::make_shared<CFullPositon>();
        PutPos->ReadXml(*p);
    }
    if (const XMLElement* p = Child(e, "CallPos")) {
        CallPos = std::make_shared<CFullPositon>();
        CallPos->ReadXml(*p);
    }
}

namespace {

// `step`: what revealing a bar changes, for the journal's step entries: no trade journal
// (the count of its items stands on the element) and only the newest asset point.
template <class P>
void WriteRecord(P& p, const CTrainingRecord& r, bool step = false) {
    p.OpenElement("TrainingItem");
    // Written only for a step; ReadSessionStep matches this count against the record's journal
    // before accepting the step.
    if (step) WriteInt(p, "trades", static_cast<int64_t>(r.trades.size()));

    p.OpenElement("TrainingDate");
    WriteInt(p, "StartDate", r.StartDate);
    WriteInt(p, "EndDate", r.EndDate);
    WriteInt(p, "WantDays", r.WantDays);
    WriteInt(p, "BeginTrainDate", r.BeginTrainDate);
    WriteInt(p, "EndTrainDate", r.EndTrainDate);
    WriteInt(p, "EndTrainTime", r.EndTrainTime);
    WriteInt(p, "TrainDays", r.TrainDays);
    WriteInt(p, "TrainingDate", r.TrainingDate);
    WriteInt(p, "TrainingTime", r.TrainingTime);
    p.CloseElement();

    p.OpenElement("Quote");
    WriteFixed(p, "open", r.open, 3);
    WriteFixed(p, "high", r.high, 3);
    WriteFixed(p, "low", r.low, 3);
    WriteFixed(p, "price", r.price, 3);
    WriteFixed(p, "preclose", r.preclose, 3);
    // Keeps the cast to int64_t in range (2^63 is about 9.22e18). A volume outside the bound, or
    // NaN, for which both comparisons are false, is written as 0.
    const bool volumeFits = r.volume > -9.2e18 && r.volume < 9.2e18;
    WriteInt(p, "volume", volumeFits ? static_cast<int64_t>(r.volume) : 0);
    WriteInt(p, "dataType", r.dataType);
    WriteInt(p, "period", r.period);
    WriteInt(p, "quoteTime", r.quoteTime);
    p.CloseElement();

    p.OpenElement("config");
    WriteInt(p, "market", r.code.m_nMarket);
    WriteText(p, "code", r.code.m_strCode);
    WriteInt(p, "T0", r.T0);
    WriteInt(p, "CanPut", r.CanPut);
    WriteInt(p, "hideDate", r.hideDate);
    WriteInt(p, "hideName", r.hideName);
    WriteText(p, "name", r.name);
    WriteExact(p, "commitrate", r.commitrate, 6);
    WriteInt(p, "TrainPeriodType", r.TrainPeriodType);
    WriteInt(p, "TrainStatus", r.TrainStatus);
    WriteExact(p, "zy", r.zy, 2);
    WriteExact(p, "zs", r.zs, 2);
    // Last, and only when known: an earlier version's reader passes over it, and a session
    // read from an earlier version's file is written back as it was until it finds its
    // security.
    if (const int32_t decimals = r.KeptPriceDecimals()) WriteInt(p, "decimals", decimals);
    p.CloseElement();

    p.OpenElement("Capital");
    WriteExact(p, "leftCapital", r.leftCapital, 2);
    WriteExact(p, "InitCapital", r.InitCapital, 2);
    WriteExact(p, "FrozenCapital", r.FrozenCapital, 2);
    p.CloseElement();

    // A step writes no TradeDetail element, and ReadSessionStep refuses any element that has one.
    if (!step) {
        p.OpenElement("TradeDetail");
        for (const TradeDetailItem& item : r.trades) WriteTrade(p, item);
        p.CloseElement();
    }

    p.OpenElement("Asset");
    // A step writes only the newest point: with 5 points, subspan(4) writes one item. An empty
    // curve gives subspan(0) and writes no items.
    const size_t firstPoint = step && !r.assets.empty() ? r.assets.size() - 1 : 0;
    for (const AssetPoint& point : std::span(r.assets).subspan(firstPoint)) {
        p.OpenElement("item");
        WriteFixed(p, "asset", point.asset, 2);
        WriteInt(p, "date", point.date);
        p.CloseElement();
    }
    p.CloseElement();

    // A record without a book still writes an empty book element, so both books always appear in
    // the file and a later read creates both.
    static const CFullPositon kEmptyBook;
    WriteBook(p, r.PutPos ? *r.PutPos : kEmptyBook, "PutPos");
    WriteBook(p, r.CallPos ? *r.CallPos : kEmptyBook, "CallPos");

    p.CloseElement();
}

}  // namespace

// The template is instantiated for three targets: a tinyxml2 printer here, the record file writer
// and a CRecordKey below. All three get the same full layout.
void CTrainingRecord::WriteXml(XMLPrinter& p) const {
    WriteRecord(p, *this);
}

void recordxml::WriteSession(CRecordFileWriter& w, const CTrainingRecord& record) {
    WriteRecord(w, record);
}

void recordxml::WriteSessionKey(CRecordKey& k, const CTrainingRecord& record) {
    WriteRecord(k, record);
}

// The step form writes no journal and only the newest asset point; ReadSessionStep reads it back.
void recordxml::WriteSessionStep(CRecordFileWriter& w, const CTrainingRecord& record) {
    WriteRecord(w, record, true);
}

// Accepts only a step element: named TrainingItem, with no TradeDetail, and with a trades count
// equal to the record's. A missing attribute is parsed from an empty string. On refusal the record
// is untouched.
bool recordxml::ReadSessionStep(const XMLElement& e, CTrainingRecord& record) {
    if (std::string_view(e.Name()) != "TrainingItem" || e.FirstChildElement("TradeDetail") ||
        ParseInt64(e.Attribute("trades") ? e.Attribute("trades") : "") !=
            static_cast<int64_t>(record.trades.size()))
        return false;
    // The element's asset points are laid over the curve by date, as UpdateAsset would.
    const size_t points = record.assets.size();
    // ReadXml overwrites the scalar sections, replaces whichever books the element carries, and
    // appends the step's asset points after the existing ones.
    record.ReadXml(e);
    // The appended points are copied out and the curve is cut back to its former length, so each
    // point can be merged by date.
    std::vector<AssetPoint> step(record.assets.begin() + static_cast<std::ptrdiff_t>(points),
                                 record.assets.end());
    record.assets.resize(points);
    for (const AssetPoint& point : step) {
        // The curve is searched as sorted by date. Example: for dates 1, 2, 4, a point dated 4
        // overwrites that asset, and a point dated 3 is inserted before 4.
        auto it = std::lower_bound(record.assets.begin(), record.assets.end(), point.date,
                                   [](const AssetPoint& p, uint32_t d) { return p.date < d; });
        if (it != record.assets.end() && it->date == point.date)
            it->asset = point.asset;
        else
            record.assets.insert(it, point);
    }
    return true;
}
