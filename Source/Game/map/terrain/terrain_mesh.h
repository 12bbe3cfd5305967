// The one set of small vertex arrays every terrain patch mesh is drawn from:
// the drawing pass points OpenGL's arrays at them once per frame, and each mesh
// piece fills them and draws.
#pragma once

#include <cstdint>

struct TerrainMeshArrays {
    const float* positions;   // three per vertex: sample x, sample y, height
    const float* texCoords;   // two per vertex: sample / 16
    const int8_t* normals;    // three signed bytes per vertex
    const float* colours;     // three per vertex: the sample's shade
};

TerrainMeshArrays terrainMeshArrays();
