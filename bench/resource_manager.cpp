// Scanning a Data folder of 20 archives with 1000 members each, and looking
// names up in the directory it builds.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/io/file_path.h"
#include "core/io/resource_manager.h"

namespace {

// Builds a temporary tree of small archives and times a ResourceManager scanning it, looking names
// up and opening members. The folder is shared by the benchmarks, which ask for it before their
// timed loops because making it also sets baseFolder. Each then uses its own ResourceManager; only
// the scan benchmark times the scan, the others finish it beforehand.
constexpr int kArchives = 20;
constexpr int kMembersPerArchive = 1000;
constexpr int kLookups = 100000;

// Both numbers go into the name, so no two archives share a member: archive 3, member 42 gives
// "unit 03 part 0042.bmp".
std::string memberName(int archive, int member) {
    char name[64];
    std::snprintf(name, sizeof name, "unit %02d part %04d.bmp", archive, member);
    return name;
}

// A resources folder holding the archives, made once and removed at exit.
struct DataFolder {
    std::string root;
    DataFolder() {
        char pattern[] = "/tmp/brov-bench-XXXXXX";
        // On failure root stays empty, which leaves baseFolder untouched and tells the destructor
        // to remove nothing.
        if (!::mkdtemp(pattern)) return;
        root = pattern;
        std::filesystem::create_directories(root + "/Data");
        for (int a = 0; a < kArchives; ++a) {
            std::vector<ArchiveMember> members;
            for (int m = 0; m < kMembersPerArchive; ++m) members.push_back({memberName(a, m), std::string(32, 'x')});
            std::string bytes;
            buildArchive(members, bytes);
            char file[64];
            std::snprintf(file, sizeof file, "/Data/archive %02d.brz", a);
            std::ofstream(root + file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        }
        baseFolder = FilePath(root, true);
    }
    ~DataFolder() {
        // The error_code overload reports a failed removal without throwing, which matters in a
        // destructor.
        std::error_code ec;
        if (!root.empty()) std::filesystem::remove_all(root, ec);
    }
};

DataFolder& dataFolder() {
    // Built on the first call and destroyed at program exit, so later benchmarks reuse the same
    // archives.
    static DataFolder folder;
    return folder;
}

void BM_ScanDataFolder(benchmark::State& state) {
    dataFolder();
    for (auto _ : state) {
        ResourceManager rm;
        rm.scanDataFolder();
        if (rm.directorySize() != size_t(kArchives * kMembersPerArchive)) state.SkipWithError("scan incomplete");
    }
}
BENCHMARK(BM_ScanDataFolder)->Unit(benchmark::kMillisecond);

// 100000 lookups, three in four of names that exist.
void BM_LookupNames(benchmark::State& state) {
    dataFolder();
    ResourceManager rm;
    rm.scanDataFolder();
    std::vector<std::string> names;
    names.reserve(kLookups);
    for (int i = 0; i < kLookups; ++i) {
        // The pairs repeat every 1000 steps, as 20 divides 1000. For i = 3 this gives archive 1,
        // member 39, and the name is "missing unit 01 part 0039.bmp".
        const int a = (i * 7) % kArchives, m = (i * 13) % kMembersPerArchive;
        names.push_back(i % 4 == 3 ? "missing " + memberName(a, m) : memberName(a, m));
    }
    for (auto _ : state) {
        int found = 0;
        for (const std::string& n : names) found += rm.exists(n) ? 1 : 0;
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(BM_LookupNames)->Unit(benchmark::kMillisecond);

// Existence tests through variant resolution, with two tags active.
void BM_LookupWithVariantTags(benchmark::State& state) {
    dataFolder();
    ResourceManager rm;
    rm.scanDataFolder();
    rm.addVariantTags({"winter", "north"});
    std::vector<std::string> names;
    // Seventeen characters keep the stem and drop ".bmp": i = 25 asks for "unit 05 part 0025".
    for (int i = 0; i < 1000; ++i) names.push_back(memberName(i % kArchives, i).substr(0, 17));
    for (auto _ : state) {
        int found = 0;
        for (const std::string& n : names) found += rm.hasBitmap(n) ? 1 : 0;
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(names.size()));
}
BENCHMARK(BM_LookupWithVariantTags)->Unit(benchmark::kMicrosecond);

// Opening a member of a kept archive, reading it and releasing it.
void BM_OpenKeptMember(benchmark::State& state) {
    dataFolder();
    ResourceManager rm;
    rm.scanDataFolder();
    char buffer[64];
    int i = 0;
    for (auto _ : state) {
        uint32_t size = 0;
        // The size set here bounds the read below; members hold 32 bytes, so they fit the 64-byte
        // buffer. Formatting the name is part of the measured time.
        std::ifstream* in = rm.open(memberName(i % kArchives, (i * 13) % kMembersPerArchive), size, true, true);
        in->read(buffer, size);
        rm.release(in);
        ++i;
    }
}
BENCHMARK(BM_OpenKeptMember);

}  // namespace
