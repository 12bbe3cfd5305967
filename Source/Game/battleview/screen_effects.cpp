#include "battleview/screen_effects.h"

#include "engine/effects/bump_map_effect.h"
#include "engine/render/blur_target.h"
#include "ui/widget.h"

bool toggleBlurEffect(const Widget& screen) {
    toggleBlurTarget(screen.x, screen.y, screen.width, screen.height);
    return blurTarget && blurTarget->program != 0;
}

bool toggleBumpMapping() {
    // No effect yet means no bump mapping: the first switch makes the effect,
    // which builds its program, and leaves it on.
    if (!bumpMapEffect) {
        ensureBumpMapEffect();
        if (bumpMapEffect->program != 0) return true;
    }
    bumpMapEffect->toggle();
    return bumpMapEffect->program != 0;
}
