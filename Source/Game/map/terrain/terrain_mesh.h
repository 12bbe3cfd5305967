// The one set of vertex arrays every terrain patch mesh is drawn from: the
// drawing pass points OpenGL's arrays at them once per frame, each kept patch
// mesh has a place in them of its own, and each of its pieces draws from where
// it lies.
#pragma once

#include <cstdint>

struct TerrainMeshArrays {
    const float* positions;   // three per vertex: sample x, sample y, height
    const float* texCoords;   // two per vertex: sample / 16
    const int8_t* normals;    // three signed bytes per vertex
    const float* colours;     // three per vertex: the sample's shade times the colour scale
};

// Where the arrays lie now.
TerrainMeshArrays terrainMeshArrays();
// Where the arrays lie for the frame about to be drawn: grown first if meshes
// found no room in them since the last frame began. They do not move until
// the next call.
TerrainMeshArrays beginTerrainMeshFrame();
// The vertices the arrays hold, and those at their front that are no mesh's
// place (a mesh without one is copied there to be drawn).
int32_t terrainMeshArraysCapacity();
int32_t terrainMeshScratchVertices();

// The factor every vertex colour is multiplied by from now on, (1, 1, 1) until
// set: the drawing pass folds the ground's diffuse colour into the shades when
// the shades stand for the whole material colour.
void setTerrainColourScale(float r, float g, float b);
