/*
 * Cuts a scenario file into its blocks in the order they are stored, each copied into its own
 * stream and rewound for reading. The header and briefing come straight from the file; the rest
 * comes from the body, which is first decompressed when the prologue says so.
 */
#include "scenario/scenario_file.h"

#include "core/io/codec.h"

namespace {

bool takeBlock(Stream& s, MemoryStream& block) {
    block.clear();
    const bool ok = block.readSubStream(s, false);
    block.rewind();
    return ok;
}

}  // namespace

// On false, the blocks taken so far stay in out, so the parts are usable only after true.
bool splitScenarioFile(Stream& file, ScenarioFileParts& out) {
    if (!parseGameFilePrologue(file, out.prologue) || out.prologue.kind != kFileScenario) return false;
    if (!takeBlock(file, *out.header) || !takeBlock(file, *out.briefing)) return false;
    MemoryStream decompressed(out.prologue.bodyCompressed ? (1u << 16) : 1u);
    Stream* body = &file;
    if (out.prologue.bodyCompressed) {
        if (!decompressStream(decompressed, file)) return false;
        decompressed.rewind();
        body = &decompressed;
    }
    if (!GameFiles::skipRandomFiller(*body)) return false;
    uint8_t bytes[4] = {};
    if (body->read(bytes, 1) != 1 || bytes[0] != 0) return false;  // no game set-up record
    if (body->read(bytes, 3) != 3 || bytes[0] != 0) return false;  // the set-up blocks follow
    // Low byte first: 2C 01 gives 300. A version newer than this build knows is refused.
    out.bodyVersion = int32_t(bytes[1] | (bytes[2] << 8));
    if (out.bodyVersion > kCurrentDataVersion) return false;
    return takeBlock(*body, *out.map) && takeBlock(*body, *out.plans) && takeBlock(*body, *out.mission) &&
           takeBlock(*body, *out.forces);
}
