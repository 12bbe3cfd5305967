// A saved field work names one of the two sides or none: a record naming a
// side no battle has (the tag's two bits hold a 3) is refused by each reader,
// where the side would otherwise pick rows and lists that do not exist.
#include <functional>

#include "field_works_fixture.h"
#include "structures/fieldworks/ied.h"
#include "structures/fieldworks/minefield.h"

using namespace fieldtest;

namespace {

class FieldWorkSides : public FieldWorksTest {};

TEST_F(FieldWorkSides, EachReaderTakesSidesZeroToTwoAndRefusesThree) {
    struct Kind {
        const char* what;
        // Writes a record of the kind whose tag names the side.
        std::function<void(Stream&, uint32_t)> write;
        std::function<bool(Stream&)> reads;
    };
    const Kind kinds[] = {
        {"an IED",
         [&](Stream& s, uint32_t side) {
             Ied ied;
             ied.tag.side = side;
             ied.position = Vec3(20, 20, 0);
             ied.save(s, 157);
         },
         [](Stream& s) { return Ied::read(s, 157) != nullptr; }},
        {"a minefield",
         [&](Stream& s, uint32_t side) {
             Minefield m;
             m.tag.side = side;
             m.position = Vec3(20, 20, 0);
             m.save(s);
         },
         [](Stream& s) { return Minefield::read(s, 157) != nullptr; }},
        {"a fortification",
         [&](Stream& s, uint32_t side) {
             FieldWorkTag tag;
             tag.side = side;
             Fortification f(kFortSandbags, tag, Vec3(20, 20, 0), 0.0f);
             f.save(s);
             host.fortificationList.clear();
         },
         [&](Stream& s) {
             auto f = Fortification::read(s, 157);
             host.fortificationList.clear();
             return f != nullptr;
         }},
    };
    for (const Kind& k : kinds)
        for (uint32_t side : {0u, 1u, 2u, 3u}) {
            SCOPED_TRACE(testing::Message() << k.what << ", side " << side);
            MemoryStream s(256);
            k.write(s, side);
            s.rewind();
            EXPECT_EQ(k.reads(s), side <= 2);
        }
}

}  // namespace
