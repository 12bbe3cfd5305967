// A saved list of rubble piles and a map's place-name labels, from a saved game
// or a map file: the first byte chooses which, the rest is read. A list read
// must take new piles and write and read back the same; a refused one leaves
// what was there.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/io/stream.h"
#include "map/labels/map_label.h"
#include "map/map_random.h"
#include "structures/rubble.h"

namespace {
struct FuzzRubbleWorld : RubbleWorld {
    UniformSource& draws() override { return uniform; }
    float groundHeight(float x, float y) const override { return 0.01f * (x - y); }
    MapRandom random{3};
    UniformFrom<MapRandom> uniform{random};
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    MemoryStream in{uint32_t(size)};
    in.write(data + 1, uint32_t(size - 1));
    in.seek(0, kSeekStart);
    if (data[0] & 1) {
        MapLabelList labels;
        labels.push_back(std::make_unique<MapLabel>("Kept"));
        if (!loadMapLabels(in, labels)) {
            if (labels.size() != 1) std::abort();
            return 0;
        }
        MemoryStream again(64);
        saveMapLabels(again, labels);
        again.seek(0, kSeekStart);
        MapLabelList back;
        if (!loadMapLabels(again, back) || back.size() != labels.size()) std::abort();
        for (size_t k = 0; k < back.size(); ++k)
            if (back[k]->text != labels[k]->text || !(back[k]->position == labels[k]->position)) std::abort();
        return 0;
    }
    FuzzRubbleWorld world;
    RubbleField field(world);
    field.create(Vec3(1, 1, 0), false);
    if (!field.load(in)) {
        if (field.piles().size() != 1) std::abort();
        return 0;
    }
    const size_t read = field.piles().size();
    // A read list goes on taking piles under fresh ids, and removes them again.
    const uint16_t id = field.create(Vec3(5, 5, 0), true);
    if (id != 0 && (field.find(id) == nullptr || !field.remove(id))) std::abort();
    if (field.piles().size() != read) std::abort();
    MemoryStream again(64);
    field.save(again);
    again.seek(0, kSeekStart);
    RubbleField back(world);
    if (!back.load(again) || back.piles().size() != read) std::abort();
    return 0;
}
