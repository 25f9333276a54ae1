// The two market files read at start-up from arbitrary bytes: "code.dat" (the compressed
// security list behind a checksum) and "cq.dat" (the ex-rights table). Either may be
// damaged or cut short by a crash. Nothing may crash or read outside the file; what loads
// is written back and reads back the same.
//
// The first byte of an input says how far in it goes: 0 gives the bytes to the reader as
// they are (the checksum almost never matches); 1 puts the right checksum in front of a
// block; 2 takes the rest as the decoded security list and compresses it, so that the
// list's own parsing is reached. The same rest is also read as "cq.dat".
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzScratch.h"
#include "foundation/Buffer.h"
#include "foundation/Crc16.h"
#include "foundation/LzhufEncoder.h"
#include "marketdata/AppInfo.h"
#include "marketdata/CQData.h"
#include "marketdata/DataCenter.h"

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

void PutU16(std::string& out, uint16_t v) {
    out += char(v & 0xFF);
    out += char(v >> 8);
}
void PutU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xFF);
}

// "code.dat" framing around a block: its checksum and length.
std::string Framed(const std::vector<uint8_t>& block) {
    std::string file;
    PutU16(file, Crc16(block.size(), block.data()));
    PutU32(file, uint32_t(block.size()));
    file.append(block.begin(), block.end());
    return file;
}

void CodeTable(uint8_t mode, const uint8_t* data, size_t size) {
    std::string file;
    if (mode == 1) {
        file = Framed(std::vector<uint8_t>(data, data + size));
    } else if (mode == 2) {
        if (size == 0) return;  // an empty list has no compressed form
        file = Framed(LzhufEncode(data, size));
    } else {
        file.assign(reinterpret_cast<const char*>(data), size);
    }
    FuzzScratch& scratch = FuzzScratch::Get();
    scratch.Write("code.dat", file.data(), file.size());
    CAppInfo* info = GetAppInfo();
    info->SetProgramDir(scratch.Dir().string());
    ResetDataCenter();
    const bool loaded = info->LoadCodeTable();
    CDataCenter* centre = GetDataCenter();
    if (!loaded) {
        ResetDataCenter();
        info->SetCodeTable({});
        return;
    }
    // What was loaded is what is offered to the server and written at exit.
    const std::vector<uint8_t> held = info->GetCodeTable();
    const size_t securities = centre->GetSecurityCount();
    if (!info->SaveCodeTable()) Fail("code.dat could not be saved");
    if (!held.empty() && FuzzScratch::Read(scratch.File("code.dat")) != Framed(held))
        Fail("code.dat was written differently");
    // The worker's form of the same list builds the same securities.
    if (!held.empty()) {
        ResetDataCenter();
        uint32_t entries = 0;
        if (!ParseCodeTable(held, true, &entries)) Fail("a loaded list does not decode again");
        if (GetDataCenter()->GetSecurityCount() != securities) Fail("the two forms differ");
    }
    ResetDataCenter();
    info->SetCodeTable({});
}

void ExRights(const uint8_t* data, size_t size) {
    FuzzScratch& scratch = FuzzScratch::Get();
    const std::string path = scratch.Write("cq.dat", data, size);
    CAllCQData table;
    const bool whole = table.Load(path);
    // Parsing the same bytes from memory keeps as many events as loading them.
    {
        CAllCQData parsed;
        CBuffer in;
        in.Write(data, uint32_t(size));
        in.m_bShrinkLocked = true;
        try {
            parsed.Parse(in);
        } catch (const std::exception&) {
            if (whole) Fail("the file loads whole but does not parse");
        }
        if (parsed.GetEventCount() != table.GetEventCount()) Fail("load and parse differ");
    }
    if (!whole && table.GetEventCount() == 0) return;
    // What the program writes at exit reads back to the same events and versions.
    const std::string saved = scratch.File("saved.dat");
    if (!table.Save(saved)) Fail("cq.dat could not be saved");
    CAllCQData again;
    if (!again.Load(saved)) Fail("the saved cq.dat does not load");
    if (again.GetVersion1() != table.GetVersion1() || again.GetVersion2() != table.GetVersion2())
        Fail("the versions changed");
    const auto a = table.GetAllEvents(), b = again.GetAllEvents();
    if (a.size() != b.size()) Fail("events were lost");
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].m_code.m_nMarket != b[i].m_code.m_nMarket ||
            a[i].m_code.m_strCode != b[i].m_code.m_strCode || a[i].m_nDate != b[i].m_nDate ||
            a[i].m_nCash != b[i].m_nCash || a[i].m_nBonus != b[i].m_nBonus ||
            a[i].m_nTransfer != b[i].m_nTransfer || a[i].m_nRights != b[i].m_nRights ||
            a[i].m_nRightsPrice != b[i].m_nRightsPrice)
            Fail("an event changed");
        // Descriptions and adjustments of any stored event are defined, and an adjustment
        // is a finite transform that keeps prices in their order.
        for (int mode : {1, 2}) {
            double factor = 1, offset = 0;
            a[i].GetAdjustment(mode, factor, offset);
            if (!std::isfinite(factor) || !std::isfinite(offset) || !(factor > 0))
                Fail("an adjustment is not a finite, order-keeping transform");
        }
        (void)a[i].GetDescription();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    CodeTable(data[0] % 3, data + 1, size - 1);
    ExRights(data + 1, size - 1);
    return 0;
}
