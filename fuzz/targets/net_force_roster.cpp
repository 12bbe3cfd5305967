// A peer's force roster (message 15) from arbitrary bytes, dispatched as the
// session receives it, in each state a game can be in when it arrives: the
// editor's purchase open, a set-up phase, a battle past its set-up, no battle.
// A battle being set up or fought builds nothing from a peer's roster: the
// message is decompressed within its bound (a bomb ends the session) and
// refused with a count; elsewhere the bytes go on to the editor's purchase as
// they came.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/io/stream.h"
#include "net/net_messages.h"
#include "net/net_session.h"

namespace {

class RosterSession : public GameFileHost, public NetSessionHost, public GameFiles, public NetSession {
public:
    bool battle = false, editor = false;
    int32_t phaseKind = 0;
    uint32_t editorMessages = 0;

    RosterSession()
        : GameFiles(static_cast<GameFileHost&>(*this)),
          NetSession(static_cast<GameFiles&>(*this), static_cast<NetSessionHost&>(*this)) {}

protected:
    void showMainMenu() override {}
    bool battleExists() const override { return battle; }
    int32_t battlePhaseKind() const override { return phaseKind; }
    bool editorOpen() const override { return editor; }
    // No pause question is ever asked here, so none can go unanswered.
    void pauseAnswerOverdue() override {}
    void editorRosterMessage(MemoryStream& payload) override {
        ++editorMessages;
        // The purchase reads the roster from its first byte.
        if (payload.tell() != 0) std::abort();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    RosterSession session;
    session.battle = (data[0] & 1) != 0;
    session.editor = (data[0] & 2) != 0;
    session.phaseKind = (data[0] >> 2) % 3;
    MemoryStream payload{uint32_t(size)};
    payload.write(data + 1, uint32_t(size - 1));
    payload.seek(0, kSeekStart);
    session.dispatchNetMessage(kNetForceRoster, payload);
    const bool battleSetUp = session.battle && session.phaseKind != 0;
    if (battleSetUp && session.editorMessages != 0) std::abort();
    if (!battleSetUp && session.editorMessages != (session.editor ? 1u : 0u)) std::abort();
    return 0;
}
