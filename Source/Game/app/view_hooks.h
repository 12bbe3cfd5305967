// What the application needs of the window it draws into. The platform's game
// view installs these while it is open; without a view they do nothing.
#pragma once

struct ViewHooks {
    // Shows the finished frame.
    void (*present)() = nullptr;
    // 1 waits for the vertical retrace.
    void (*setSwapInterval)(bool on) = nullptr;
    // Binds the framebuffer that stands for the screen.
    void (*bindScreenFramebuffer)() = nullptr;
};
extern ViewHooks viewHooks;

// The installed operation, or nothing without a view.
void presentFrame();
void setViewSwapInterval(bool on);
void bindViewFramebuffer();
