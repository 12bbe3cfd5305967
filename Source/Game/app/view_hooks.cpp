/*
 * Forwards each call to its own hook, so a view may leave any one null.
 */
#include "app/view_hooks.h"

ViewHooks viewHooks;

void presentFrame() {
    if (viewHooks.present) viewHooks.present();
}

void setViewSwapInterval(bool on) {
    if (viewHooks.setSwapInterval) viewHooks.setSwapInterval(on);
}

void bindViewFramebuffer() {
    if (viewHooks.bindScreenFramebuffer) viewHooks.bindScreenFramebuffer();
}
