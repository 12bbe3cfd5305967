// A formation of a side's forces as the battle holds it (owned by the battle).
// Its steps come with the force structure.
#pragma once

class Formation {
public:
    Formation() = default;
    virtual ~Formation() = default;
    Formation(const Formation&) = delete;
    Formation& operator=(const Formation&) = delete;

    // The formation's 15-second step and its network state step.
    virtual void periodicStep() {}
    virtual void syncStep() {}
};
