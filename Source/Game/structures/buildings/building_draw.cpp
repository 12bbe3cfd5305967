// Drawing a building: its mesh from vertex arrays, shaded in its colours (the
// light is in the colours), both sides of every face.
#include <GL/glew.h>

#include "engine/effects/bump_map_effect.h"
#include "engine/render/render_state.h"
#include "structures/building.h"

const BuildingMesh& Building::mesh() {
    if (drawnMesh.signature != buildingLookSignature(*this) || drawnMesh.triangles.empty())
        buildBuildingMesh(*this, drawnMesh);
    return drawnMesh;
}

void Building::draw(float alpha) {
    const BuildingMesh& m = mesh();
    if (!(alpha > 0.0f)) return;
    drawShadedTriangles(m.triangles);
}

void drawShadedTriangles(const std::vector<BuildingVertex>& triangles) {
    if (triangles.empty()) return;
    // The colours carry the light: no program of the scene's shades them.
    const bool program = bumpMapEffect && bumpMapEffect->inUse;
    if (program) glCalls.useProgram(0);
    glCalls.pushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
    glCalls.disable(GL_LIGHTING);
    const bool textured = texture2DEnabled != 0;
    setTexture2D(false);
    const int cull = refreshCullModeCache();
    setCullMode(0);
    // Only the arrays this mesh has are read; the scene's own array state (the
    // vertex and texture coordinate arrays on, normals with the lights) comes back.
    const unsigned arrays[4] = {GL_VERTEX_ARRAY, GL_COLOR_ARRAY, GL_TEXTURE_COORD_ARRAY, GL_NORMAL_ARRAY};
    bool wasOn[4];
    for (int i = 0; i < 4; ++i) wasOn[i] = glCalls.isEnabled(arrays[i]) != 0;
    glCalls.enableClientState(GL_VERTEX_ARRAY);
    glCalls.enableClientState(GL_COLOR_ARRAY);
    glCalls.disableClientState(GL_TEXTURE_COORD_ARRAY);
    glCalls.disableClientState(GL_NORMAL_ARRAY);
    const BuildingVertex* v = triangles.data();
    glCalls.vertexPointer(3, GL_FLOAT, sizeof(BuildingVertex), &v->x);
    glCalls.colorPointer(4, GL_UNSIGNED_BYTE, sizeof(BuildingVertex), &v->r);
    glCalls.drawArrays(GL_TRIANGLES, 0, int(triangles.size()));
    for (int i = 0; i < 4; ++i) {
        if (wasOn[i]) glCalls.enableClientState(arrays[i]);
        else glCalls.disableClientState(arrays[i]);
    }
    setCullMode(cull);
    setTexture2D(textured);
    glCalls.popAttrib();
    if (program) glCalls.useProgram(bumpMapEffect->program);
}
