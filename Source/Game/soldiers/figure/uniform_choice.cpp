#include "soldiers/figure/uniform_choice.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/io/resource_manager.h"
#include "core/math/random.h"
#include "units/tables/unit_lookups.h"
#include "core/io/resource_name.h"

namespace {

// Score of an entry, -1 when it does not apply.
int32_t uniformEntryScore(const UniformChoiceEntry& e, uint32_t nation, uint32_t branch, uint32_t unitVariant,
                          uint32_t weaponRow) {
    int32_t score;
    if (e.nation == nation) score = 9;
    else if (e.nation == kNationAny) score = 1;
    else return -1;
    if (e.branch == branch) score += 4;
    else if (e.branch != kBranchAny) return -1;
    if (e.unitVariant == unitVariant) score += 2;
    else if (e.unitVariant != 0) return -1;
    if (e.weapon == weaponRow) score += 1;
    else if (e.weapon != 0) return -1;
    return score;
}

// The best entry of one choice row, or null.
const UniformChoiceEntry* bestUniformEntry(const std::vector<UniformChoiceEntry>& row, uint32_t nation,
                                           uint32_t branch, uint32_t unitVariant, uint32_t weaponRow) {
    const UniformChoiceEntry* best = nullptr;
    int32_t bestScore = -1;
    for (size_t i = 0; i < row.size() && i < kUniformChoiceEntries; ++i) {
        if (row[i].result == 0) break;
        const int32_t s = uniformEntryScore(row[i], nation, branch, unitVariant, weaponRow);
        if (s > bestScore) {  // a later entry must score strictly more
            bestScore = s;
            best = &row[i];
        }
    }
    return best;
}

// The uniform a man wears is part of the battle (it is saved and fingerprinted
// with him), so it is drawn from the battle's draws, never the system generator.
float uniformDraw() { return float(double(battleRand()) / 2147483648.0); }

}  // namespace

uint32_t pickExceptionUniform(const UniformExceptionRecord& record, float r, std::vector<std::string>* tags) {
    std::vector<std::pair<uint32_t, int64_t>> rows;  // in first-seen order
    std::vector<const UniformExceptionOption*> firstOption;
    int64_t total = 0;
    for (const UniformExceptionOption& o : record.options) {
        if (o.weight < 1) break;
        auto it = std::find_if(rows.begin(), rows.end(), [&](const auto& p) { return p.first == o.uniformRow; });
        if (it == rows.end()) {
            rows.push_back({o.uniformRow, o.weight});
            firstOption.push_back(&o);
        } else {
            it->second += o.weight;
        }
        total += o.weight;
    }
    if (rows.empty()) return 0;
    double remainder = double(std::clamp(r, 0.0f, 0.99999f)) * double(total);
    size_t chosen = rows.size() - 1;
    for (size_t i = 0; i < rows.size(); ++i) {
        remainder -= double(rows[i].second);
        if (remainder < 0.0) {
            chosen = i;
            break;
        }
    }
    if (tags && !firstOption[chosen]->tag.empty()) tags->push_back(firstOption[chosen]->tag);
    return rows[chosen].first;
}

uint32_t chooseUniform(uint32_t choiceRow, uint32_t nation, uint32_t branch, uint32_t unitVariant,
                       uint32_t weaponRow, int32_t month, int32_t year, std::vector<std::string>* tags,
                       bool* matched) {
    const SoldierFigureTables& t = soldierFigureTables();
    const UniformChoiceEntry* entry = nullptr;
    if (choiceRow < t.uniformChoices.size())
        entry = bestUniformEntry(t.uniformChoices[choiceRow], nation, branch, unitVariant, weaponRow);
    // No entry of the row fits: the first row of the whole table that has one.
    for (size_t r = 0; !entry && r < t.uniformChoices.size(); ++r)
        entry = bestUniformEntry(t.uniformChoices[r], nation, branch, unitVariant, weaponRow);
    if (matched) *matched = entry != nullptr;
    if (!entry) return 0;
    if (tags && entry->unitVariant != 0 && entry->unitVariant < kUniformVariantCount &&
        uniformVariantTable[entry->unitVariant].tag[0] != '\0')
        tags->push_back(uniformVariantTable[entry->unitVariant].tag);
    if (entry->result < kFirstUniformExceptionId) return entry->result;
    // An exception id: the record whose dates hold the battle's, else the first with the id.
    const UniformExceptionRecord* record = nullptr;
    for (const UniformExceptionRecord& e : t.uniformExceptions) {
        if (e.id != int32_t(entry->result)) continue;
        if (!record) record = &e;
        if (e.window.contains(month, year)) {
            record = &e;
            break;
        }
    }
    return record ? pickExceptionUniform(*record, uniformDraw(), tags) : 0;
}

std::string figureModelName(uint32_t uniformRow, float r) {
    const SoldierFigureTables& t = soldierFigureTables();
    const std::string& base = t.figureVariant(t.uniform(uniformRow).figureVariant).baseModel;
    // The figure tables are data: a name that reaches beside the game's models makes none.
    if (!isPlainResourceNamePart(base)) return {};
    const ResourceManager* resources = ResourceManager::current();
    uint32_t k = 0;
    while (resources && k < 64 && resources->hasSkinnedModel(base + " " + std::to_string(k + 1))) ++k;
    if (k == 0) return base;
    const uint32_t j = std::min(k - 1, uint32_t(std::floor(r * float(k)))) + 1;
    return base + " " + std::to_string(j);
}
