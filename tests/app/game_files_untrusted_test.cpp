// Game files and user-folder entries made to hurt the loader and the saver:
// a compressed body that decompresses to far more than any game holds.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/game_files.h"
#include "core/codec.h"
#include "core/stream.h"

namespace fs = std::filesystem;

namespace {

class BareGame : public GameFiles {
public:
    using GameFiles::readGameBody;
};

// A scenario whose body reads as complete, followed by `padding` zero bytes
// inside the compressed body (which is how a bomb hides in a small file).
std::unique_ptr<MemoryStream> scenarioWithPaddedBody(uint32_t padding) {
    BareGame writer;
    auto owned = std::make_unique<MemoryStream>(1 << 16);
    MemoryStream& file = *owned;
    writer.writeGameFileHeader(file, kFileScenario, true);
    writeU32(file, 0);  // scenario header block
    writeU32(file, 0);  // briefing block
    MemoryStream body(1 << 16);
    GameFiles::writeRandomFiller(body);
    writeU8(body, 0);  // no player block
    writeU8(body, 2);  // no content
    writeU8(body, 0);  // the spare byte of version 154 on
    writeU8(body, 0);  // no campaign follows
    body.writeZeros(padding);
    compressStream(file, body);
    file.seek(0, 0);
    return owned;
}

TEST(GameFileBomb, ABodyBeyondTheLimitIsRefusedWithoutDecodingIt) {
    // The same file with a body the loader accepts and one far beyond it.
    for (uint32_t padding : {1u << 20, kMaxGameBodyBytes + (8u << 20)}) {
        SCOPED_TRACE(padding);
        const bool accepted = padding < kMaxGameBodyBytes;
        auto owned = scenarioWithPaddedBody(padding);
        MemoryStream& file = *owned;
        if (!accepted) {
            EXPECT_LT(file.size(), 1u << 20) << "small on disk";
        }
        BareGame game;
        game.setupData = std::make_unique<MemoryStream>(file, 0);
        uint32_t kind = 99;
        EXPECT_EQ(game.loadGame(0, kind), accepted);
        EXPECT_EQ(kind, kFileScenario);

        // A file handed to the other player is decoded the same bounded way.
        MemoryStream out(16);
        file.seek(0, 0);
        EXPECT_EQ(copyWithoutPasswordDigest(file, 0, out), accepted);
    }
}

}  // namespace
