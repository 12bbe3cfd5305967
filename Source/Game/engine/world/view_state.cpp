/*
 * Holds the state shared by the drawing passes and turns the polygon offset level into OpenGL
 * state.
 */
#include "engine/world/view_state.h"

#include <GL/glew.h>

#include "engine/render/render_state.h"
#include "engine/render/shadow_map.h"

ViewState viewState;
int32_t polygonOffsetLevel = 0;
Vec3 shadowLightPosition;

RenderMode currentRenderMode() { return viewState.shadowMap ? viewState.shadowMap->renderMode : RenderMode::Normal; }

// A change of polygonOffsetLevel reaches OpenGL only when this is called.
void applyPolygonOffset() {
    if (polygonOffsetLevel != 0) {
        glCalls.enable(GL_POLYGON_OFFSET_FILL);
        glCalls.polygonOffset(static_cast<float>(polygonOffsetLevel), static_cast<float>(polygonOffsetLevel));
    } else {
        glCalls.disable(GL_POLYGON_OFFSET_FILL);
    }
}
