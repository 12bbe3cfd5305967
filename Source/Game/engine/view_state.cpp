/*
 * Holds the global view state and switches the GL state for polygon offset and the additive
 * lighting pass. The pass's begin and end must be paired, because the end restores fog from what
 * the begin saved.
 */
#include "engine/view_state.h"

#include <GL/glew.h>

#include "engine/render_state.h"
#include "engine/shadow_map.h"

ViewState viewState;
int32_t polygonOffsetLevel = 0;
Vec3 shadowLightPosition;

RenderMode currentRenderMode() { return viewState.shadowMap ? viewState.shadowMap->renderMode : RenderMode::Normal; }

void applyPolygonOffset() {
    if (polygonOffsetLevel != 0) {
        glCalls.enable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(static_cast<float>(polygonOffsetLevel), static_cast<float>(polygonOffsetLevel));
    } else {
        glCalls.disable(GL_POLYGON_OFFSET_FILL);
    }
}

void ShadowMap::beginAdditivePass() {
    enableTextureUnit(1);
    glCalls.activeTexture(GL_TEXTURE0);
    setAlphaTest(true);
    glCalls.enable(GL_BLEND);
    glCalls.blendFunc(GL_ONE, GL_ONE);
    // The end turns fog back on only if it was on here, so a scene without fog stays without it.
    fogWasOn = glStateCache.fogEnabled;
    if (fogWasOn) glCalls.disable(GL_FOG);
    additivePassActive = 1;
}

void ShadowMap::endAdditivePass() {
    disableTextureUnit(2);
    disableTextureUnit(1);
    glCalls.activeTexture(GL_TEXTURE0);
    setAlphaTest(false);
    glCalls.disable(GL_BLEND);
    glCalls.blendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (fogWasOn) glCalls.enable(GL_FOG);
    additivePassActive = 0;
}
