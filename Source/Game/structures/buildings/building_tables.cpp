/*
 * Holds the fixed data that buildings look up by number: construction types, roof styles and the
 * layout of doors, windows and holes on each kind of wall. Rows are found by position, not by
 * searching, so each row's first value must equal its index. The roof and wall lookups answer an
 * out-of-range number with row 0 instead of failing. Wall layouts are padded with end markers, and
 * wallItemCount stops at the first of them; the door queries here and the wall trace of a building
 * all go through that count.
 */
#include "structures/buildings/building_tables.h"

// The three values after the index all rise from row to row. readRecord refuses a construction
// type above 3, so a new row here needs that limit raised as well.
const std::array<ConstructionType, 4> constructionTypeTable = {{
    {0, 0.6f, 42.0f, 0.80f},
    {1, 1.0f, 94.0f, 0.85f},
    {2, 1.65f, 210.0f, 0.90f},
    {3, 10.0f, 1000.0f, 0.93f},
}};

// Rows 0 to 12 share the value 3.75 and have a last value other than zero, different in each row.
// Rows 13 to 28 end in zero. remapLegacyRoofStyle depends on this split: it sends old style 7 to
// row 13, so rows cannot be inserted or moved without changing it, and saved buildings store the
// row number too.
const std::array<RoofStyle, kRoofStyleCount> roofStyleTable = {{
    {0, 1, 1, 0, 0, 0, 3.75f, 1},   {1, 2, 2, 0, 0, 0, 3.75f, 2},   {2, 3, 3, 0, 0, 0, 3.75f, 4},
    {3, 4, 4, 0, 0, 0, 3.75f, 10},  {4, 5, 3, 0, 0, 0, 3.75f, 11},  {5, 6, 2, 0, 0, 0, 3.75f, 3},
    {6, 7, 5, 0, 0, 0, 3.75f, 6},   {7, 8, 6, 0, 0, 0, 3.75f, 7},   {8, 9, 3, 0, 0, 0, 3.75f, 5},
    {9, 10, 6, 0, 0, 0, 3.75f, 8},  {10, 11, 7, 0, 0, 0, 3.75f, 9}, {11, 12, 3, 0, 0, 0, 3.75f, 12},
    {12, 13, 7, 0, 0, 0, 3.75f, 13}, {13, 0, 0, 0, 0, 0, 0.5f, 0},  {14, 0, 0, 0, 0, 0, 1.0f, 0},
    {15, 0, 0, 0, 0, 0, 1.5f, 0},   {16, 0, 0, 0, 0, 0, 2.0f, 0},   {17, 0, 0, 0, 0, 0, 2.5f, 0},
    {18, 0, 0, 0, 0, 0, 3.0f, 0},   {19, 0, 0, 0, 0, 0, 3.5f, 0},   {20, 0, 0, 0, 0, 0, 4.5f, 0},
    {21, 0, 0, 0, 0, 0, 6.0f, 0},   {22, 0, 0, 0, 0, 0, 5.5f, 0},   {23, 0, 0, 0, 0, 0, 6.0f, 0},
    {24, 0, 0, 0, 0, 0, 9.0f, 0},   {25, 0, 0, 0, 0, 0, 12.0f, 0},  {26, 0, 0, 1, 0, 0, 0.1f, 0},
    {27, 0, 0, 1, 0, 0, 3.0f, 0},   {28, 0, 0, 1, 0, 0, 3.5f, 0},
}};

// Returns a reference into the table, so nothing is copied and it stays valid for the whole run.
// The parameter is unsigned, so one comparison covers every bad number.
const RoofStyle& roofStyleOf(uint32_t style) { return roofStyleTable[style < kRoofStyleCount ? style : 0]; }

namespace {

// Layouts that mirror each other use a and 1 - a for both figures: 0.17 and 0.12 on one side pair
// with 0.83 and 0.88 on the other. Changing one side alone breaks the symmetry of pairs such as
// kinds 3 and 4.
constexpr WallItem wallWindow(float a, float b) { return {WallItemKind::Window, a, b}; }
constexpr WallItem wallLongWindow(float a, float b) { return {WallItemKind::LongWindow, a, b}; }
constexpr WallItem wallDoor(float a, float b) { return {WallItemKind::Door, a, b}; }
constexpr WallItem wallHole(float a, float b) { return {WallItemKind::Hole, a, b}; }
// The marker that ends a list. Its two zeros are never used as a place on the wall, because
// wallItemCount stops before it.
constexpr WallItem wallEnd{WallItemKind::End, 0.0f, 0.0f};

// The items of a style, the rest of the six slots ending the list.
template <typename... Items>
constexpr std::array<WallItem, 6> wallItems(Items... items) {
    // All six slots start as end markers, so whatever the loop does not overwrite already closes
    // the list. A layout of two doors leaves four markers behind it.
    std::array<WallItem, 6> out{wallEnd, wallEnd, wallEnd, wallEnd, wallEnd, wallEnd};
    // The extra marker keeps the array from having no elements when wallItems() is called without
    // arguments, as for kinds 0 and 1; C++ does not allow an array of size zero.
    const WallItem list[] = {items..., wallEnd};
    // The second limit keeps the copy within the six slots. With exactly six items, as in kinds 49
    // and 59, no end marker remains, and readers have to stop at the array's size.
    for (size_t i = 0; i < sizeof...(Items) && i < 6; ++i) out[i] = list[i];
    return out;
}

}  // namespace

// The row number is the wall kind that saved games store, so new layouts belong at the end: a row
// inserted earlier would give saved walls another layout. Within a row the items run in rising
// position along the wall, and their order matters, because traceWalls judges a wall by its first
// item and firstDoorItem returns an index into the list. The lookups below read only the items,
// never the text, so rows with an empty text work like the others.
const std::array<WallStyle, kWallStyleCount> wallStyleTable = {{
    {0, "", wallItems()},
    {1, "space space space", wallItems()},
    {2, "space door space", wallItems(wallDoor(0.5f, 0.5f))},
    {3, "space door window", wallItems(wallDoor(0.5f, 0.5f), wallWindow(0.83f, 0.88f))},
    {4, "window door space", wallItems(wallWindow(0.17f, 0.12f), wallDoor(0.5f, 0.5f))},
    {5, "window door window", wallItems(wallWindow(0.17f, 0.12f), wallDoor(0.5f, 0.5f), wallWindow(0.83f, 0.88f))},
    {6, "door space space", wallItems(wallDoor(0.17f, 0.12f))},
    {7, "door space window", wallItems(wallDoor(0.17f, 0.12f), wallWindow(0.83f, 0.88f))},
    {8, "door window space", wallItems(wallDoor(0.17f, 0.12f), wallWindow(0.5f, 0.5f))},
    {9, "door window window", wallItems(wallDoor(0.17f, 0.12f), wallWindow(0.5f, 0.5f), wallWindow(0.83f, 0.88f))},
    {10, "space space door", wallItems(wallDoor(0.83f, 0.88f))},
    {11, "space window door", wallItems(wallWindow(0.5f, 0.5f), wallDoor(0.83f, 0.88f))},
    {12, "window space door", wallItems(wallWindow(0.17f, 0.12f), wallDoor(0.83f, 0.88f))},
    {13, "window window door", wallItems(wallWindow(0.17f, 0.12f), wallWindow(0.5f, 0.5f), wallDoor(0.83f, 0.88f))},
    {14, "space window space", wallItems(wallWindow(0.5f, 0.5f))},
    {15, "space window window", wallItems(wallWindow(0.5f, 0.5f), wallWindow(0.83f, 0.88f))},
    {16, "window space window", wallItems(wallWindow(0.17f, 0.12f), wallWindow(0.83f, 0.88f))},
    {17, "window window space", wallItems(wallWindow(0.17f, 0.12f), wallWindow(0.5f, 0.5f))},
    {18, "window window window",
     wallItems(wallWindow(0.17f, 0.12f), wallWindow(0.5f, 0.5f), wallWindow(0.83f, 0.88f))},
    {19, "door longwindow",
     wallItems(wallDoor(0.17f, 0.12f), wallLongWindow(0.55f, 0.55f), wallLongWindow(0.665f, 0.689f),
               wallLongWindow(0.78f, 0.82f))},
    {20, "longwindow door",
     wallItems(wallLongWindow(0.22f, 0.18f), wallLongWindow(0.335f, 0.311f), wallLongWindow(0.45f, 0.45f),
               wallDoor(0.83f, 0.88f))},
    {21, "door window window window",
     wallItems(wallDoor(0.13f, 0.07f), wallWindow(0.38f, 0.36f), wallWindow(0.62f, 0.64f), wallWindow(0.87f, 0.93f))},
    {22, "window door window window",
     wallItems(wallWindow(0.13f, 0.07f), wallDoor(0.38f, 0.36f), wallWindow(0.62f, 0.64f), wallWindow(0.87f, 0.93f))},
    {23, "window window door window",
     wallItems(wallWindow(0.13f, 0.07f), wallWindow(0.38f, 0.36f), wallDoor(0.62f, 0.64f), wallWindow(0.87f, 0.93f))},
    {24, "window window window door",
     wallItems(wallWindow(0.13f, 0.07f), wallWindow(0.38f, 0.36f), wallWindow(0.62f, 0.64f), wallDoor(0.87f, 0.93f))},
    {25, "window space window window",
     wallItems(wallWindow(0.13f, 0.07f), wallWindow(0.62f, 0.64f), wallWindow(0.87f, 0.93f))},
    {26, "window window space window",
     wallItems(wallWindow(0.13f, 0.07f), wallWindow(0.38f, 0.36f), wallWindow(0.87f, 0.93f))},
    {27, "window window window window",
     wallItems(wallWindow(0.13f, 0.07f), wallWindow(0.38f, 0.36f), wallWindow(0.62f, 0.64f),
               wallWindow(0.87f, 0.93f))},
    {28, "window window door window window",
     wallItems(wallWindow(0.101f, 0.04f), wallWindow(0.303f, 0.27f), wallDoor(0.5f, 0.5f), wallWindow(0.697f, 0.73f),
               wallWindow(0.899f, 0.96f))},
    {29, "window window window window window",
     wallItems(wallWindow(0.101f, 0.04f), wallWindow(0.303f, 0.27f), wallWindow(0.5f, 0.5f),
               wallWindow(0.697f, 0.73f), wallWindow(0.899f, 0.96f))},
    {30, "rubble-hole", wallItems(wallHole(0.17f, 0.12f), wallHole(0.5f, 0.5f), wallHole(0.83f, 0.88f))},
    {31, "", wallItems(wallHole(0.17f, 0.12f), wallHole(0.5f, 0.5f), wallHole(0.83f, 0.88f))},
    {32, "", wallItems(wallWindow(0.13f, 0.07f), wallWindow(0.38f, 0.36f), wallDoor(0.87f, 0.93f))},
    {33, "",
     wallItems(wallWindow(0.101f, 0.04f), wallDoor(0.303f, 0.27f), wallWindow(0.5f, 0.5f), wallWindow(0.899f, 0.96f))},
    {34, "",
     wallItems(wallWindow(0.101f, 0.04f), wallWindow(0.303f, 0.27f), wallDoor(0.5f, 0.5f), wallWindow(0.697f, 0.73f))},
    {35, "",
     wallItems(wallWindow(0.101f, 0.04f), wallWindow(0.303f, 0.27f), wallWindow(0.5f, 0.5f),
               wallWindow(0.899f, 0.96f))},
    {36, "", wallItems(wallWindow(0.303f, 0.27f), wallWindow(0.697f, 0.73f))},
    {37, "", wallItems(wallWindow(0.303f, 0.27f), wallWindow(0.697f, 0.73f), wallDoor(0.899f, 0.96f))},
    {38, "", wallItems(wallWindow(0.899f, 0.96f))},
    {39, "", wallItems(wallWindow(0.101f, 0.04f))},
    {40, "",
     wallItems(wallWindow(0.101f, 0.04f), wallWindow(0.5f, 0.5f), wallDoor(0.697f, 0.73f), wallWindow(0.899f, 0.96f))},
    {41, "",
     wallItems(wallWindow(0.101f, 0.04f), wallDoor(0.303f, 0.27f), wallWindow(0.697f, 0.73f),
               wallWindow(0.899f, 0.96f))},
    {42, "", wallItems(wallDoor(0.303f, 0.27f), wallWindow(0.697f, 0.73f))},
    {43, "", wallItems(wallWindow(0.13f, 0.07f), wallWindow(0.87f, 0.93f))},
    {44, "", wallItems(wallDoor(0.38f, 0.36f))},
    {45, "", wallItems(wallDoor(0.62f, 0.64f))},
    {46, "", wallItems(wallDoor(0.101f, 0.04f), wallDoor(0.899f, 0.96f))},
    {47, "", wallItems(wallDoor(0.101f, 0.04f), wallDoor(0.5f, 0.5f), wallDoor(0.899f, 0.96f))},
    {48, "", wallItems(wallWindow(0.101f, 0.04f), wallWindow(0.899f, 0.96f))},
    {49, "",
     wallItems(wallWindow(0.13f, 0.04f), wallWindow(0.28f, 0.22f), wallWindow(0.43f, 0.41f), wallWindow(0.57f, 0.59f),
               wallWindow(0.72f, 0.78f), wallWindow(0.87f, 0.96f))},
    {50, "",
     wallItems(wallWindow(0.13f, 0.04f), wallWindow(0.28f, 0.22f), wallWindow(0.43f, 0.41f), wallWindow(0.57f, 0.59f),
               wallDoor(0.87f, 0.96f))},
    {51, "",
     wallItems(wallDoor(0.13f, 0.04f), wallWindow(0.43f, 0.41f), wallWindow(0.57f, 0.59f), wallWindow(0.72f, 0.78f),
               wallWindow(0.87f, 0.96f))},
    {52, "", wallItems(wallWindow(0.303f, 0.27f), wallDoor(0.5f, 0.5f), wallWindow(0.697f, 0.73f))},
    {53, "", wallItems(wallWindow(0.303f, 0.27f), wallWindow(0.5f, 0.5f), wallWindow(0.697f, 0.73f))},
    {54, "",
     wallItems(wallWindow(0.101f, 0.04f), wallWindow(0.303f, 0.27f), wallWindow(0.697f, 0.73f),
               wallWindow(0.899f, 0.96f))},
    {55, "", wallItems(wallWindow(0.101f, 0.04f), wallWindow(0.5f, 0.5f), wallWindow(0.899f, 0.96f))},
    {56, "", wallItems(wallDoor(0.13f, 0.07f), wallWindow(0.38f, 0.36f), wallWindow(0.62f, 0.64f))},
    {57, "", wallItems(wallWindow(0.38f, 0.36f), wallWindow(0.62f, 0.64f))},
    {58, "", wallItems(wallDoor(0.13f, 0.07f), wallDoor(0.87f, 0.93f))},
    {59, "",
     wallItems(wallWindow(0.13f, 0.04f), wallWindow(0.28f, 0.22f), wallDoor(0.43f, 0.41f),
               wallLongWindow(0.57f, 0.59f), wallLongWindow(0.72f, 0.78f), wallLongWindow(0.87f, 0.96f))},
    {60, "", wallItems(wallDoor(0.303f, 0.27f), wallDoor(0.5f, 0.5f), wallDoor(0.697f, 0.73f))},
    {61, "",
     wallItems(wallDoor(0.28f, 0.22f), wallDoor(0.43f, 0.41f), wallDoor(0.57f, 0.59f), wallDoor(0.72f, 0.78f))},
    {62, "", wallItems(wallDoor(0.13f, 0.04f), wallDoor(0.87f, 0.96f))},
    {63, "", wallItems(wallWindow(0.303f, 0.27f), wallWindow(0.5f, 0.5f), wallDoor(0.899f, 0.96f))},
}};

// An unknown kind gets row 0, which has no items, so it is treated as a wall without windows or
// doors.
const WallStyle& wallStyleOf(uint32_t kind) { return wallStyleTable[kind < kWallStyleCount ? kind : 0]; }

// Counts the items before the first end marker: kind 5 gives 3, kind 1 gives 0. The size is tested
// before the slot is read, which is what stops the count at 6 for a full row such as kind 49.
uint32_t wallItemCount(uint32_t kind) {
    const WallStyle& s = wallStyleOf(kind);
    uint32_t n = 0;
    while (n < s.items.size() && s.items[n].kind != WallItemKind::End) ++n;
    return n;
}

// Returns the position in the item list, not a place along the wall: for a window followed by a
// door it is 1. Zero is a valid answer, so callers must test whether there is a value rather than
// whether it is non-zero.
std::optional<uint32_t> firstDoorItem(uint32_t kind) {
    // These two kinds answer 0 whatever their row holds, so the item found there need not be a
    // door.
    if (kind == kWallKindBlownOut || kind == kWallKindParapet) return 0u;
    const WallStyle& s = wallStyleOf(kind);
    for (uint32_t i = 0; i < wallItemCount(kind); ++i)
        if (s.items[i].kind == WallItemKind::Door) return i;
    // Reached by kinds with windows or holes only and by those without any item.
    return std::nullopt;
}

// One window or hole makes the answer false: kind 62 with its two doors passes, kind 7 does not. A
// kind without items passes as well, because the loop finds nothing against it, so a caller that
// needs a real door has to ask firstDoorItem too.
bool isDoorOnlyKind(uint32_t kind) {
    const WallStyle& s = wallStyleOf(kind);
    for (uint32_t i = 0; i < wallItemCount(kind); ++i)
        if (s.items[i].kind != WallItemKind::Door) return false;
    return true;
}

// Old styles 0 to 6 all become 0, and from 7 on the number moves up by 6: 7 becomes 13 and 22
// becomes 28, the last row. The result is not bounded here; readRecord checks it afterwards, and
// applies the remapping only to versions below 77, since a second pass would shift the numbers
// again.
uint32_t remapLegacyRoofStyle(uint32_t style) { return style < 7 ? 0u : style + 6; }
