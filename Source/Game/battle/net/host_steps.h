// The steps of the host's battle, as a network client learns them: the host
// sends one journal batch for every step its clock takes, stamped with the
// step's time. The client plays the host's records at those times and moves
// its smoke and flashes by those steps, so that each puff drifts exactly as
// it drifted on the host, whatever the client's own frames are.
#pragma once

#include <cstdint>
#include <deque>

class HostSteps {
public:
    // Most steps waiting to be played: far more than the few frames a client
    // runs behind its host. A host that floods batches loses its later steps
    // (their records still play, with a longer step) rather than growing this.
    static constexpr size_t kMostPending = 1u << 16;

    struct Step {
        uint32_t time = 0;
        // Game time since the step before (0 for the first one heard).
        uint32_t deltaMs = 0;
        bool operator==(const Step&) const = default;
    };

    // A batch stamped t came. A time not later than the last one heard is no
    // new step (the host's clock runs forward only). False when it is dropped.
    bool announce(uint32_t t);
    // Takes the next step at or before upTo; false when none is due.
    bool take(uint32_t upTo, Step& step);
    size_t pending() const { return steps.size(); }

private:
    std::deque<uint32_t> steps;
    uint32_t lastHeard = 0;
    bool heardAny = false;
    uint32_t lastTaken = 0;
    bool tookAny = false;
};
