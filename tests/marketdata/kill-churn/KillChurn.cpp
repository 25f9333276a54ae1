// The kill loop's worker and checker (scripts/kill-loop runs it).
//
//   tarrow-kill-churn store <home>   appends to the five block files under <home>/Data
//                                    until killed
//   tarrow-kill-churn save <home>    saves XML files under <home> atomically until killed
//   tarrow-kill-churn check <home>   what a start does after a kill, then checks it: removes
//                                    the stale temporary files, opens every store, reads every
//                                    security and loads every saved file; prints one line of
//                                    figures and exits 1 on any fault
//
// Every record says whose it is (security number) and where it belongs (its place in the
// series), so a record in the wrong chain or out of place is found; every saved file
// carries the checksum of its rows. A small shared state file, <home>/churn.state, tells
// the checker whether the worker was killed inside an append or a save.
#include <fcntl.h>
#include <sys/mman.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "foundation/AtomicFile.h"
#include "foundation/Crc16.h"
#include "foundation/XmlFile.h"
#include "marketdata/DataFile.h"

namespace fs = std::filesystem;

namespace {

struct StoreKind {
    const char* name;
    uint16_t recordSize, recordsPerBlock;
    uint32_t blockSize;
    uint32_t cap;  // records a security may gather before it is rewritten from the start
};
const StoreKind kStores[] = {{"bar.dat", 25, 999, 25000, 6000},
                             {"day.dat", 32, 399, 12800, 6000},
                             {"mk1.dat", 32, 32767, 1048576, 80000},
                             {"mk5.dat", 32, 32767, 1048576, 80000},
                             {"trend.dat", 48, 599, 28800, 6000}};
constexpr int kSecurities = 48;

uint32_t MarketOf(int s) {
    return s % 2 ? 2 : 1;
}
std::string CodeOf(int s) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%s%03d", s % 2 ? "000" : "600", s);
    return buf;
}

uint8_t Fill(int store, int security, uint32_t seq, size_t k) {
    return uint8_t((store * 131 + security * 31 + seq * 7 + k * 13) & 0xFF);
}

void MakeRecords(int store, int security, uint32_t from, uint32_t n, std::vector<uint8_t>& out) {
    const size_t size = kStores[store].recordSize;
    out.assign(size_t(n) * size, 0);
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t* r = out.data() + size_t(i) * size;
        const uint32_t seq = from + i, who = uint32_t(security);
        memcpy(r, &who, 4);
        memcpy(r + 4, &seq, 4);
        for (size_t k = 8; k < size; ++k) r[k] = Fill(store, security, seq, k);
    }
}

// Records i of a security must be its own record number i.
bool RecordsAreItsOwn(int store, int security, const std::vector<uint8_t>& bytes, uint32_t count,
                      std::string& fault) {
    const size_t size = kStores[store].recordSize;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* r = bytes.data() + size_t(i) * size;
        uint32_t who, seq;
        memcpy(&who, r, 4);
        memcpy(&seq, r + 4, 4);
        bool ok = who == uint32_t(security) && seq == i;
        for (size_t k = 8; ok && k < size; ++k) ok = r[k] == Fill(store, security, seq, k);
        if (!ok) {
            char buf[200];
            std::snprintf(buf, sizeof buf, "%s security %s: record %u holds security %u record %u",
                          kStores[store].name, CodeOf(security).c_str(), i, who, seq);
            fault = buf;
            return false;
        }
    }
    return true;
}

// Shared with the checker through a mapped file: it outlives a kill.
struct ChurnState {
    uint64_t operations;  // appends or saves completed since the last check
    uint32_t inside;      // 1 while an append or a save runs
    uint32_t writes;      // writes of the running append so far (store churn)
};

ChurnState* MapState(const fs::path& home) {
    const std::string path = (home / "churn.state").string();
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 || ::ftruncate(fd, sizeof(ChurnState)) != 0) return nullptr;
    void* p = ::mmap(nullptr, sizeof(ChurnState), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    return p == MAP_FAILED ? nullptr : static_cast<ChurnState*>(p);
}

ChurnState* g_state = nullptr;
void CountWrite() {
    if (g_state) ++g_state->writes;
}

std::vector<std::unique_ptr<CDataFile>> OpenStores(const fs::path& home) {
    fs::create_directories(home / "Data");
    std::vector<std::unique_ptr<CDataFile>> stores;
    for (const StoreKind& k : kStores) {
        auto f = std::make_unique<CDataFile>(k.recordSize, k.recordsPerBlock, k.blockSize);
        if (!f->Open((home / "Data" / k.name).string())) {
            std::fprintf(stderr, "cannot open %s\n", k.name);
            return {};
        }
        stores.push_back(std::move(f));
    }
    return stores;
}

// One append (or a rewrite from the start, or from a record on) to one security of one store.
bool ChurnOnce(std::vector<std::unique_ptr<CDataFile>>& stores, std::mt19937& rng) {
    const int s = int(rng() % std::size(kStores));
    const int security = int(rng() % kSecurities);
    CDataFile& f = *stores[s];
    const StoreKind& k = kStores[s];
    const uint32_t held = f.GetItemCount(MarketOf(security), CodeOf(security));
    const uint32_t roll = rng() % 100;
    // Mostly short appends that cross a block now and then; now and then one longer than
    // a block; rewrites and clears that send later appends through kept chains.
    uint32_t n = 1 + rng() % (k.recordsPerBlock < 1000 ? k.recordsPerBlock * 2 : 1500);
    if (roll < 3) n = k.recordsPerBlock + 1 + rng() % 100;
    const bool rewrite = roll >= 90 || held + n > k.cap;
    // A saver that changed its newest records: the chain is cut back and goes on from there.
    const bool rewriteTail = !rewrite && roll >= 75;
    const uint32_t keep = rewriteTail ? rng() % (held + 1) : 0;
    std::vector<uint8_t> records;
    MakeRecords(s, security, rewrite ? 0 : rewriteTail ? keep : held, n, records);
    uint64_t version = f.GetChainVersion(MarketOf(security), CodeOf(security));
    g_state->writes = 0;
    g_state->inside = 1;
    bool ok;
    if (roll >= 97)
        ok = f.ClearItems(MarketOf(security), CodeOf(security));
    else if (rewrite)
        ok = f.ReplaceItems(n, MarketOf(security), CodeOf(security), records.data());
    else if (rewriteTail)
        ok = f.ReplaceItemsFrom(keep, n, MarketOf(security), CodeOf(security), records.data(),
                                version);
    else
        ok = f.AppendItems(n, MarketOf(security), CodeOf(security), records.data());
    g_state->inside = 0;
    ++g_state->operations;
    return ok;
}

int RunStoreChurn(const fs::path& home) {
    g_state = MapState(home);
    if (!g_state) return 2;
    auto stores = OpenStores(home);
    if (stores.empty()) return 2;
    data_file_testing::SetWriteHook(CountWrite);
    std::mt19937 rng(uint32_t(::getpid()) * 2654435761u ^ uint32_t(::time(nullptr)));
    for (;;)
        if (!ChurnOnce(stores, rng)) return 3;
}

// ---- saves ----

const char* const kSavedFiles[] = {"appconfig.xml", "Data/training/totalRecord.xml",
                                   "Data/Tools/1_600000_4001.xml", "layout/training.xlay"};

uint16_t RowsChecksum(const std::string& rows) {
    return Crc16(uint32_t(rows.size()), reinterpret_cast<const uint8_t*>(rows.data()));
}

bool SaveOnce(const fs::path& home, std::mt19937& rng, uint64_t generation) {
    const char* name = kSavedFiles[rng() % std::size(kSavedFiles)];
    // From a few hundred bytes to a few megabytes, like the program's own files. The text
    // is put together directly: the time goes into the save, where the kills should land.
    const int rows = int(rng() % 4 == 0 ? 20000 + rng() % 40000 : 5 + rng() % 400);
    std::string body, all;
    for (int i = 0; i < rows; ++i) {
        const std::string text = "第" + std::to_string(i) + "行 " + std::to_string(rng());
        body += "<row i=\"" + std::to_string(i) + "\" v=\"" + text + "\"/>\n";
        all += text;
    }
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KillLoop generation=\"" +
                             std::to_string(generation) + "\" rows=\"" + std::to_string(rows) +
                             "\" crc=\"" + std::to_string(RowsChecksum(all)) + "\">\n";
    const std::string_view parts[] = {head, body, "</KillLoop>\n"};
    g_state->inside = 1;
    const bool ok = WriteFileAtomic((home / name).string(), parts);
    g_state->inside = 0;
    ++g_state->operations;
    return ok;
}

int RunSaveChurn(const fs::path& home) {
    g_state = MapState(home);
    if (!g_state) return 2;
    std::mt19937 rng(uint32_t(::getpid()) * 2246822519u ^ uint32_t(::time(nullptr)));
    for (uint64_t generation = 1;; ++generation)
        if (!SaveOnce(home, rng, generation)) return 3;
}

// A saved file is missing (never saved yet) or whole: it loads and its rows match.
bool CheckSavedFile(const fs::path& path, std::string& fault) {
    std::error_code ec;
    if (!fs::exists(path, ec)) return true;
    tinyxml2::XMLDocument doc;
    if (LoadXmlFile(doc, path.string()) != XmlLoadResult::Ok || !doc.RootElement()) {
        fault = path.string() + " does not load";
        return false;
    }
    const tinyxml2::XMLElement* root = doc.RootElement();
    std::string all;
    int rows = 0;
    for (auto* r = root->FirstChildElement("row"); r; r = r->NextSiblingElement("row"), ++rows) {
        if (r->IntAttribute("i", -1) != rows) break;
        all += r->Attribute("v") ? r->Attribute("v") : "";
    }
    if (rows != root->IntAttribute("rows", -1) ||
        RowsChecksum(all) != root->UnsignedAttribute("crc", 1u << 20)) {
        fault = path.string() + " is not the file that was saved";
        return false;
    }
    return true;
}

int RunCheck(const fs::path& home) {
    ChurnState* state = MapState(home);
    if (!state) return 2;
    const ChurnState found = *state;
    *state = {};

    // What a start does first: the temporary files of interrupted saves go.
    const int staleRemoved = RemoveStaleAtomicTemps(home.string());
    int staleLeft = 0;
    for (const auto& e : fs::recursive_directory_iterator(home))
        if (e.path().filename().string().find(".tmp-") != std::string::npos) ++staleLeft;

    std::vector<std::string> faults;
    for (const char* name : kSavedFiles) {
        std::string fault;
        if (!CheckSavedFile(home / name, fault)) faults.push_back(fault);
    }

    // Every store opens; every security's records are its own, now, after one more
    // append to each (which takes new blocks from the free counter), and after a reopen.
    uint64_t records = 0;
    uint32_t repairs = 0;
    if (fs::exists(home / "Data")) {
        auto readAll = [&](std::vector<std::unique_ptr<CDataFile>>& stores, bool count) {
            for (size_t s = 0; s < stores.size(); ++s) {
                for (int security = 0; security < kSecurities; ++security) {
                    std::vector<uint8_t> bytes;
                    const uint32_t n =
                        stores[s]->ReadItems(MarketOf(security), CodeOf(security), bytes);
                    std::string fault;
                    if (n != stores[s]->GetItemCount(MarketOf(security), CodeOf(security)))
                        faults.push_back(std::string(kStores[s].name) + " security " +
                                         CodeOf(security) + ": fewer records than counted");
                    else if (!RecordsAreItsOwn(int(s), security, bytes, n, fault))
                        faults.push_back(fault);
                    if (count) records += n;
                }
            }
        };
        auto stores = OpenStores(home);
        if (stores.empty()) {
            faults.push_back("a store does not open");
        } else {
            for (auto& f : stores) repairs += f->GetRepairsAtOpen();
            readAll(stores, true);
            for (size_t s = 0; s < stores.size(); ++s) {
                for (int security = 0; security < kSecurities; ++security) {
                    const uint32_t held =
                        stores[s]->GetItemCount(MarketOf(security), CodeOf(security));
                    const uint32_t n =
                        kStores[s].recordsPerBlock < 1000 ? kStores[s].recordsPerBlock : 700;
                    std::vector<uint8_t> more;
                    MakeRecords(int(s), security, held, n, more);
                    if (held + n > kStores[s].cap) {
                        MakeRecords(int(s), security, 0, n, more);
                        stores[s]->ReplaceItems(n, MarketOf(security), CodeOf(security),
                                                more.data());
                    } else {
                        stores[s]->AppendItems(n, MarketOf(security), CodeOf(security),
                                               more.data());
                    }
                }
            }
            readAll(stores, false);
            stores.clear();
            stores = OpenStores(home);
            if (stores.empty()) faults.push_back("a store does not open again");
            readAll(stores, false);
        }
    }
    std::printf("operations %" PRIu64
                " inside %u writes %u stale_removed %d stale_left %d "
                "records %" PRIu64 " repairs %u faults %zu\n",
                found.operations, found.inside, found.writes, staleRemoved, staleLeft, records,
                repairs, faults.size() + (staleLeft > 0));
    for (size_t i = 0; i < faults.size() && i < 10; ++i)
        std::printf("fault: %s\n", faults[i].c_str());
    return faults.empty() && staleLeft == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s store|save|check <home>\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    const fs::path home = argv[2];
    fs::create_directories(home);
    if (mode == "store") return RunStoreChurn(home);
    if (mode == "save") return RunSaveChurn(home);
    if (mode == "check") return RunCheck(home);
    std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 2;
}
