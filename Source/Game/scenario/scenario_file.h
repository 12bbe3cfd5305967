// The parts of a scenario file ("btt") as the game files lay them out: the
// prologue, the header block, the briefing block and the compressed body, whose
// set-up holds the map, computer-player plan, mission and forces blocks.
#pragma once

#include <cstdint>
#include <memory>

#include "core/io/stream.h"
#include "scenario/game_files.h"

struct ScenarioFileParts {
    GameFilePrologue prologue;
    std::unique_ptr<MemoryStream> header = std::make_unique<MemoryStream>(256);
    std::unique_ptr<MemoryStream> briefing = std::make_unique<MemoryStream>(16);
    int32_t bodyVersion = 0;  // the data version the set-up blocks are read under
    std::unique_ptr<MemoryStream> map = std::make_unique<MemoryStream>(4096);
    std::unique_ptr<MemoryStream> plans = std::make_unique<MemoryStream>(16);
    std::unique_ptr<MemoryStream> mission = std::make_unique<MemoryStream>(1024);
    std::unique_ptr<MemoryStream> forces = std::make_unique<MemoryStream>(16);
};

// Splits a whole scenario file held in a stream (from its start). False when it
// is not a scenario file, a block is cut short or the body holds no set-up
// blocks. Each block stream is rewound, ready to read.
bool splitScenarioFile(Stream& file, ScenarioFileParts& out);
