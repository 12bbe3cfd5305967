/*
 * Keeps the table of modules and answers whether a set of needed modules is met. A module's index
 * is its row in the table, and code bytes and files store that number, so rows must keep their
 * places. initContentModules() has to run before the queries, because until then the installed
 * flag is 0 in every row. ModuleRequirements gathers single needs and either-or pairs from code
 * bytes, other sets or a stream, and firstMissing() checks them against the table.
 */
#include "scenario/content_modules.h"

#include "core/io/stream.h"
#include "core/text/text_database.h"

#include <algorithm>

// Months count from 0, so 31, 4, 1944 is 31 May 1944.
ContentModule contentModuleTable[kContentModuleCount] = {
    {"", kModuleNone, "", 0, 0, 0, 0},
    {"Morrowgate", kModuleAddOn, "module icon morrowgate", 31, 4, 1944, 0},
    {"Velcourt", kModuleAddOn, "module icon velcourt", 8, 4, 1945, 0},
    {"Ferrule 2", kModuleEngineUpgrade, "", 0, 0, 0, 0},
    {"Ferrule 3", kModuleEngineUpgrade, "", 0, 0, 0, 0},
    {"Ferrule 4", kModuleEngineUpgrade, "", 0, 0, 0, 0},
    {"Brindle", kModuleContentPack, "module icon brindle", 0, 0, 0, 0},
};

// The end of the first region's dates, before any module extends it.
PlayableDate latestPlayableDate = {17, 7, 1943};

namespace {

bool laterThan(const PlayableDate& a, const PlayableDate& b) {
    if (a.year != b.year) return a.year > b.year;
    if (a.month != b.month) return a.month > b.month;
    return a.day > b.day;
}

const std::string& warningText(int32_t number) {
    static const std::string none;
    TextDatabase* texts = activeTextDatabase;
    return texts ? texts->lookup("module warning", number) : none;
}

}  // namespace

int32_t initContentModules() {
    // Row 0 gets the flag, but its kind stays kModuleNone, so isModuleInstalled(0) is still false.
    contentModuleTable[0].installed = 1;
    for (int i = 1; i < kContentModuleCount; ++i)
        contentModuleTable[i].installed = contentModuleTable[i].kind != kModuleNone ? 1 : 0;
    for (int i = 1; i < kContentModuleCount; ++i) {
        const ContentModule& m = contentModuleTable[i];
        if (!m.installed || m.endYear == 0) continue;
        PlayableDate end{m.endDay, m.endMonth, m.endYear};
        // The date only moves forward, so row order does not matter: 17 August 1943 becomes 31 May
        // 1944, then 8 May 1945.
        if (laterThan(end, latestPlayableDate)) latestPlayableDate = end;
    }
    return 0;
}

bool isModuleInstalled(int32_t index) {
    // Compared unsigned so that a negative index is simply not a module.
    if (uint32_t(index) >= uint32_t(kContentModuleCount)) return false;
    return contentModuleTable[index].kind != kModuleNone && contentModuleTable[index].installed;
}

std::string moduleDisplayName(int32_t index) {
    if (uint32_t(index) >= uint32_t(kContentModuleCount)) return std::string();
    return contentModuleTable[index].name;
}

void moduleWarningText(int32_t index, std::string& out) {
    if (uint32_t(index) < uint32_t(kContentModuleCount))
        out = std::string(contentModuleTable[index].name) + " " + warningText(1);
    else
        out = warningText(0);
    out += " " + warningText(2);
}

bool isModuleCodeInstalled(uint8_t code) {
    // A set of one code applies the same rules as a whole list: 0x21 is met when module 1 or 2 is
    // installed, and 0 asks for nothing and is met.
    ModuleRequirements r;
    r.addCode(code);
    return r.firstMissing() == 0;
}

void ModuleRequirements::clear() {
    required.clear();
    eitherOr.clear();
}

void ModuleRequirements::addCode(uint8_t code) {
    if (code == 0) return;
    int32_t low = code & 0x0F, high = code >> 4;
    if (high == 0) {
        required.insert(low);
        // The new single need may satisfy pairs stored earlier, which are then dropped.
        normalize();
        return;
    }
    if (required.count(low) || required.count(high)) return;
    // Ordering the two makes 0x62 and 0x26 the same pair {2, 6}, so the set holds it once.
    eitherOr.insert({std::min(low, high), std::max(low, high)});
}

void ModuleRequirements::merge(const ModuleRequirements& other) {
    required.insert(other.required.begin(), other.required.end());
    eitherOr.insert(other.eitherOr.begin(), other.eitherOr.end());
    // A single need from either set can satisfy a pair from the other, so this runs after both
    // inserts.
    normalize();
}

void ModuleRequirements::normalize() {
    for (auto it = eitherOr.begin(); it != eitherOr.end();) {
        if (required.count(it->first) || required.count(it->second))
            it = eitherOr.erase(it);
        else
            ++it;
    }
}

void ModuleRequirements::keepPacksOnly() {
    for (auto it = required.begin(); it != required.end();) {
        // The unsigned comparison keeps negative indices, which read() can produce, from reaching
        // the table; with the present rows only index 6 stays.
        bool pack = uint32_t(*it) < uint32_t(kContentModuleCount) && contentModuleTable[*it].kind == kModuleContentPack;
        it = pack ? std::next(it) : required.erase(it);
    }
    eitherOr.clear();
}

int32_t ModuleRequirements::status(int32_t index) const {
    // Tested first because read() does not normalize, so an index can be both required and in a
    // pair.
    if (required.count(index)) return 2;
    for (const auto& pair : eitherOr)
        if (pair.first == index || pair.second == index) return 1;
    return 0;
}

int32_t ModuleRequirements::firstMissing() const {
    // Index 0 is the base game, no module: it is neither needed nor able to stand in for
    // one. Skipping it also keeps 0 free as the "none missing" answer, so a list that
    // names 0 cannot hide the modules after it.
    for (int32_t index : required)
        if (index != 0 && !isModuleInstalled(index)) return index;
    // Pairs are looked at only once the single needs are met; within each set the lowest entry
    // comes first.
    for (const auto& pair : eitherOr) {
        if (isModuleInstalled(pair.first) || isModuleInstalled(pair.second)) continue;
        // With neither installed, {1, 2} reports 1 and {0, 3} reports 3, while {0, 0} asks for
        // nothing.
        const int32_t missing = pair.first != 0 ? pair.first : pair.second;
        if (missing != 0) return missing;
    }
    return 0;
}

void ModuleRequirements::write(Stream& stream) const {
    // This marker tells read() that counted lists follow; another value there would be taken as
    // the older bit mask.
    writeU32(stream, 0xFFFFFFFFu);
    writeU16(stream, uint16_t(required.size()));
    for (int32_t index : required) writeU8(stream, uint8_t(index));
    writeU16(stream, uint16_t(eitherOr.size()));
    for (const auto& pair : eitherOr) {
        writeU8(stream, uint8_t(pair.first));
        writeU8(stream, uint8_t(pair.second));
    }
}

bool ModuleRequirements::read(Stream& stream) {
    clear();
    uint32_t first = 0;
    if (!readU32(stream, first)) return false;
    // A mask of 5 has bits 0 and 2 set and gives modules 1 and 3.
    if (first != 0xFFFFFFFFu) {
        // The older form: a bit mask of modules 1 to 3.
        for (int32_t n = 1; n <= 3; ++n)
            if (first & (1u << (n - 1))) required.insert(n);
        return true;
    }
    // Counts are signed on disk; a negative one or one past the end is damage.
    uint16_t count = 0;
    // Each entry takes one byte, so this check covers the whole list and the loop need not test
    // its reads.
    if (!readU16(stream, count) || int16_t(count) < 0 || count > stream.remaining()) return clear(), false;
    for (uint16_t i = 0; i < count; ++i) {
        uint8_t b = 0;
        readU8(stream, b);
        // Bytes are signed: 0xFF becomes -1, which isModuleInstalled() turns down, so
        // firstMissing() reports it as missing.
        required.insert(int8_t(b));
    }
    // A pair takes two bytes, so a count of 3 needs 6 left; on failure the single needs already
    // read are cleared too.
    if (!readU16(stream, count) || int16_t(count) < 0 || uint32_t(count) * 2 > stream.remaining())
        return clear(), false;
    for (uint16_t i = 0; i < count; ++i) {
        uint8_t a = 0, b = 0;
        readU8(stream, a);
        readU8(stream, b);
        eitherOr.insert({int8_t(a), int8_t(b)});
    }
    return true;
}
