// The one set of vertex arrays every terrain patch mesh is drawn from: the
// drawing pass points OpenGL's arrays at them once per frame, a patch's mesh
// fills them whole, and each of its pieces draws from where it lies.
#pragma once

#include <cstdint>

struct TerrainMeshArrays {
    const float* positions;   // three per vertex: sample x, sample y, height
    const float* texCoords;   // two per vertex: sample / 16
    const int8_t* normals;    // three signed bytes per vertex
    const float* colours;     // three per vertex: the sample's shade times the colour scale
};

TerrainMeshArrays terrainMeshArrays();

// The factor every vertex colour is multiplied by from now on, (1, 1, 1) until
// set: the drawing pass folds the ground's diffuse colour into the shades when
// the shades stand for the whole material colour.
void setTerrainColourScale(float r, float g, float b);
