/*
 * Works out what houses can be drawn with from picture and model names alone. buildFacadeCatalogue
 * drives it: it asks the current resource manager for names, counts the unbroken run of facade
 * sets and rebuilds the variant table. The counting and table functions take their lookups as
 * callables, so they depend on no particular data source. Results land in two globals, and the
 * table's buckets are indexed by model identifier divided by 100, the same split buildingModelRow
 * uses.
 */
#include "structures/facade_catalogue.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "core/io/resource_manager.h"
#include "core/text/text_database.h"
#include "structures/buildings/building_tables.h"

// The 3 holds until buildFacadeCatalogue first runs; after that the value lies between 1 and
// kMostFacades.
int32_t buildingFacadeCount = 3;
ModelTextureTable modelTextureVariantTable;

namespace {

// An empty range counts as no number, so "name ()" is refused by the callers below.
bool allDigits(const std::string& s, size_t from, size_t to) {
    if (from >= to || to > s.size()) return false;
    for (size_t i = from; i < to; ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    return true;
}

// The number in s[from, to) when it is all digits and at most kMostVariantNumber.
bool boundedNumber(const std::string& s, size_t from, size_t to, int32_t& out) {
    // The four-digit limit is tested before std::stoi, so a long run of digits can neither
    // overflow nor throw.
    if (!allDigits(s, from, to) || to - from > 4) return false;
    out = std::stoi(s.substr(from, to - from));
    return out <= kMostVariantNumber;
}

// The base of a numbered texture name "base (NN)", or nothing.
bool numberedBase(const std::string& name, std::string& base) {
    // "building012 (03)" gives "building012". The last " (" is taken, so an earlier bracket stays
    // part of the base.
    if (name.size() < 4 || name.back() != ')') return false;
    const size_t open = name.rfind(" (");
    if (open == std::string::npos || !allDigits(name, open + 2, name.size() - 1)) return false;
    base = name.substr(0, open);
    return true;
}

// The variant number a name "base...NN)" gives, or nothing.
bool variantNumber(const std::string& name, int32_t& out) {
    if (name.size() < 2 || name.back() != ')') return false;
    // Walks back from the closing bracket over the digits, so "building012 (03)" gives 3. Unlike
    // numberedBase it does not ask for " (" before them.
    size_t first = name.size() - 1;
    while (first > 0 && std::isdigit(static_cast<unsigned char>(name[first - 1]))) --first;
    return boundedNumber(name, first, name.size() - 1, out);
}

std::string withoutExtension(std::string name) {
    for (const char* ext : {".mdr", ".txt"})
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ext) == 0) name.resize(name.size() - 4);
    return name;
}

// Every roof texture group a roof style of the table names.
std::vector<uint32_t> roofGroups() {
    std::vector<uint32_t> groups;
    // Style 0 is passed over. Styles may share a texture group, so each group is kept once.
    for (uint32_t style = 1; style < kRoofStyleCount; ++style) {
        const uint32_t g = roofStyleTable[style].textureGroup;
        if (std::find(groups.begin(), groups.end(), g) == groups.end()) groups.push_back(g);
    }
    return groups;
}

}  // namespace

std::vector<std::string> facadeSetPictures(int32_t n) {
    const std::string f = "facade" + std::to_string(n) + "-", k = std::to_string(n);
    return {f + "interior",   f + "exterior-bottom", f + "exterior-middle", f + "exterior-single",
            f + "exterior-top", "door " + k,         "window " + k,         "longwindow " + k};
}

// The count stops at the first gap: with sets 1, 2 and 4 present it is 2, so that any number from
// 1 to the count can be drawn. Without a roof picture no set is tested and the result is the
// minimum of 1.
int32_t countCompleteFacades(const BitmapTest& hasBitmap) {
    bool roof = false;
    for (uint32_t g : roofGroups()) roof = roof || hasBitmap("roof" + std::to_string(g));
    int32_t complete = 0;
    if (roof)
        while (complete < kMostFacades) {
            const std::vector<std::string> set = facadeSetPictures(complete + 1);
            if (!std::all_of(set.begin(), set.end(), hasBitmap)) break;
            ++complete;
        }
    return std::max(complete, 1);
}

uint32_t buildingModelRow(int32_t modelId) {
    // Negative identifiers must go first, since their quotient and remainder would not be valid
    // indices below.
    if (modelId < 0) return 0;
    // First row and model count of each group of the index (group 4 is empty).
    constexpr std::array<std::pair<uint32_t, int32_t>, kModelGroups> groups = {
        {{1, 16}, {17, 10}, {27, 6}, {33, 4}, {0, 0}}};
    const int32_t g = modelId / 100, n = modelId % 100;
    // The group is tested before it indexes the array. 105 is group 1, model 5, so row 17 + 5 =
    // 22; 110 is past that group's ten models and gives 0. Group 4 has no models, so its
    // identifiers all give 0.
    if (g >= kModelGroups || n >= groups[size_t(g)].second) return 0;
    return groups[size_t(g)].first + uint32_t(n);
}

// Inverts buildingModelRow by trying each identifier, so the two cannot disagree. Row 0 is
// excluded because every unused identifier maps to it.
int32_t buildingModelOfRow(uint32_t row) {
    for (int32_t g = 0; g < kModelGroups; ++g)
        for (int32_t n = 0; n < 100; ++n)
            if (row != 0 && buildingModelRow(g * 100 + n) == row) return g * 100 + n;
    return -1;
}

int32_t buildingModelBase(int32_t modelId) {
    // Pairs of model and base. Each base is in its model's own hundred and is not itself listed as
    // a borrower, so one lookup is enough.
    constexpr std::array<std::pair<int32_t, int32_t>, 15> bases = {{{6, 0},
                                                                    {9, 1},
                                                                    {10, 2},
                                                                    {11, 3},
                                                                    {12, 4},
                                                                    {13, 5},
                                                                    {14, 7},
                                                                    {15, 8},
                                                                    {104, 100},
                                                                    {105, 101},
                                                                    {106, 102},
                                                                    {107, 103},
                                                                    {108, 109},
                                                                    {204, 200},
                                                                    {205, 201}}};
    for (const auto& [model, base] : bases)
        if (model == modelId) return base;
    return -1;
}

// The pointer reaches into the table, so it is good only until that bucket grows or the table is
// rebuilt.
const ModelTextureVariants* findModelTextureVariants(const ModelTextureTable& table, int32_t modelId) {
    if (modelId < 0 || size_t(modelId / 100) >= table.size()) return nullptr;
    for (const ModelTextureVariants& e : table[size_t(modelId / 100)])
        if (e.modelId == uint32_t(modelId)) return &e;
    return nullptr;
}

ModelTextureTable buildModelTextureTable(int32_t groups, const NameLister& listModels, const NameLister& listBitmaps) {
    ModelTextureTable table;
    std::vector<int32_t> withoutOwn;
    // A count of zero or less leaves the loop unentered and the table empty.
    groups = std::min(groups, kModelGroups);
    for (int32_t g = 0; g < groups; ++g) {
        std::vector<ModelTextureVariants> bucket;
        const std::string prefix = "building" + std::to_string(g);
        std::vector<std::string> models;
        listModels(prefix, models);
        // Extensions go before sorting, so that a model listed under both extensions collapses to
        // one name in the unique step.
        for (std::string& m : models) m = withoutExtension(m);
        std::sort(models.begin(), models.end());
        models.erase(std::unique(models.begin(), models.end()), models.end());
        for (const std::string& m : models) {
            if (m.find("-lod-") != std::string::npos || m.find('[') != std::string::npos) continue;
            int32_t id = 0;
            // The identifier is the three digits after "building": "building012" gives 12. The
            // group test keeps a model in the bucket that its identifier indexes.
            if (!boundedNumber(m, 8, 11, id) || id / 100 != g || buildingModelRow(id) == 0) continue;
            std::vector<std::string> bitmaps;
            listBitmaps(m, bitmaps);
            std::sort(bitmaps.begin(), bitmaps.end());
            std::string base;
            bool found = false;
            // The pictures of the model's level-of-detail forms sort after its
            // own and are not its variants.
            std::erase_if(bitmaps, [](const std::string& n) { return n.find("-lod-") != std::string::npos; });
            // Searches from the end of the sorted names for the last numbered one. Its base, which
            // need not equal the model's name, is then used to list the variants.
            for (auto it = bitmaps.rbegin(); it != bitmaps.rend() && !found; ++it) found = numberedBase(*it, base);
            if (!found) {
                withoutOwn.push_back(id);
                continue;
            }
            ModelTextureVariants entry{uint32_t(id), {}};
            std::vector<std::string> numbered;
            listBitmaps(base, numbered);
            std::sort(numbered.begin(), numbered.end());
            for (const std::string& name : numbered) {
                int32_t v = 0;
                if (name.find("-lod-") != std::string::npos) continue;
                // Numbers are stored in the order of the sorted names, and those past
                // kMostModelVariants are dropped.
                if (entry.variants.size() < kMostModelVariants && variantNumber(name, v)) entry.variants.push_back(v);
            }
            if (!entry.variants.empty()) bucket.push_back(std::move(entry));
        }
        // An empty bucket is pushed too, since a bucket's position is its group number.
        table.push_back(std::move(bucket));
    }
    // Models without textures of their own wear their base model's.
    for (int32_t id : withoutOwn) {
        const ModelTextureVariants* base = findModelTextureVariants(table, buildingModelBase(id));
        if (base == nullptr) continue;
        std::vector<ModelTextureVariants>& bucket = table[size_t(id / 100)];
        // The base's entry sits in this same bucket, so its variants are copied into the new entry
        // before the push can move it; base must not be used afterwards.
        bucket.push_back({uint32_t(id), base->variants});
        // The borrower was added at the end, so sorting restores identifier order.
        std::sort(bucket.begin(), bucket.end(),
                  [](const ModelTextureVariants& a, const ModelTextureVariants& b) { return a.modelId < b.modelId; });
    }
    return table;
}

void buildFacadeCatalogue() {
    const ResourceManager* resources = ResourceManager::current();
    if (resources == nullptr) {
        buildingFacadeCount = 1;
        modelTextureVariantTable.clear();
        return;
    }
    buildingFacadeCount = countCompleteFacades([resources](const std::string& name) { return resources->hasBitmap(name); });
    // Without a text database there are no groups, which leaves the table empty while facades are
    // still counted.
    const int32_t groups = activeTextDatabase ? activeTextDatabase->variantCount("editor_map_option_08") - 1 : 0;
    modelTextureVariantTable = buildModelTextureTable(
        groups, [resources](const std::string& p, std::vector<std::string>& out) { resources->listModels(p, out); },
        [resources](const std::string& p, std::vector<std::string>& out) { resources->listBitmaps(p, out); });
}
