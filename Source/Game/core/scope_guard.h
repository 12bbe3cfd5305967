// Runs an action when the scope ends, unless dismissed: the one way a function
// with several failure exits undoes its work (a save that fails at any step
// removes its temporary file).
#pragma once

#include <utility>

template <typename Action>
class ScopeGuard {
public:
    explicit ScopeGuard(Action action) : action_(std::move(action)) {}
    ~ScopeGuard() {
        if (armed_) action_();
    }
    ScopeGuard(const ScopeGuard&) = delete;
    ScopeGuard& operator=(const ScopeGuard&) = delete;

    // The work succeeded: nothing is undone.
    void dismiss() { armed_ = false; }

private:
    Action action_;
    bool armed_ = true;
};
