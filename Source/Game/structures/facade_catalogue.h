// What the installed data lets houses be drawn with: how many complete facade
// picture sets it holds, and for every building model the numbered texture
// variants ("building012 (03)") it can wear. Counted at start-up and again
// when the editor previews a map.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The complete facade sets of the data, at least 1; a building's facade number
// is drawn from 1 to this.
extern int32_t buildingFacadeCount;

// No data set is counted beyond this many facade sets, nor a model given more
// texture variants, nor a variant number above kMostVariantNumber.
inline constexpr int32_t kMostFacades = 99;
inline constexpr size_t kMostModelVariants = 100;
inline constexpr int32_t kMostVariantNumber = 9999;
// Model buildings come in groups of 100 identifiers; the index knows four.
inline constexpr int32_t kModelGroups = 5;

// Whether the data has a bitmap of the name.
using BitmapTest = std::function<bool(const std::string&)>;
// Every name in the data that begins with the prefix, sorted.
using NameLister = std::function<void(const std::string& prefix, std::vector<std::string>& out)>;

// The pictures facade N needs to count as complete.
std::vector<std::string> facadeSetPictures(int32_t n);
// Facade N is complete when every picture of its set exists and a roof
// covering of some roof style does; the count is the number of complete sets
// before the first incomplete one, at least 1 and at most kMostFacades.
int32_t countCompleteFacades(const BitmapTest& hasBitmap);

// The building model index: the model table row of a model identifier (0
// none). Models 0..15 are rows 1..16, 100..109 rows 17..26, 200..205 rows
// 27..32 and 300..303 rows 33..36.
uint32_t buildingModelRow(int32_t modelId);
// The identifier of a row's model, -1 for no row.
int32_t buildingModelOfRow(uint32_t row);
// The model whose texture variants a model without its own reuses, or -1.
int32_t buildingModelBase(int32_t modelId);

struct ModelTextureVariants {
    uint32_t modelId = 0;
    std::vector<int32_t> variants;
};
// Bucket g holds the models g x 100 .. g x 100 + 99 in identifier order.
using ModelTextureTable = std::vector<std::vector<ModelTextureVariants>>;
extern ModelTextureTable modelTextureVariantTable;
// The variants of a model in the table, or null.
const ModelTextureVariants* findModelTextureVariants(const ModelTextureTable& table, int32_t modelId);

// The table for the first `groups` model groups (at most kModelGroups) from
// the data's model and bitmap names; level-of-detail models and names with
// "[" are left out, and models without a row of the index are skipped.
ModelTextureTable buildModelTextureTable(int32_t groups, const NameLister& listModels, const NameLister& listBitmaps);

// Counts the facades and fills the variant table from the current data; with
// no data, one facade and an empty table.
void buildFacadeCatalogue();
