// A fixture for drawing models with the real driver (Mesa under Xvfb): the
// build's data folder as resources, a fresh view state, a textured scene frame
// and a camera looking at the models; pixels read back where the camera maps a
// point, and the whole frame written as a picture into the test output folder.
#pragma once

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/io/resource_manager.h"
#include "engine/images/image.h"
#include "engine/render/render_state.h"
#include "engine/world/camera.h"
#include "engine/world/view_state.h"
#include "support/gl_test_context.h"

class ModelSceneTest : public ::testing::Test {
protected:
    // Call from SetUp after REQUIRE_GL_CONTEXT: loads the data and opens a frame
    // seen from `eye` toward `target`.
    void openScene(const Vec3& eye, const Vec3& target, float farDistance) {
        resources = std::make_unique<ResourceManager>();
        resources->scanFolder(FilePath(std::string(BROV_BINARY_DIR) + "/Data", true));
        viewState = ViewState();
        const gltest::GlWindow& gl = gltest::glTestContext();
        width = gl.width;
        height = gl.height;
        gltest::beginSceneFrame(width, height);
        setTexture2D(true);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        camera.position = eye;
        camera.lookAt(target);
        camera.farDistance = farDistance;
        camera.setFovY(45.0f);
        camera.applyProjection(true);
        viewState.camera = &camera;
    }
    // Clears to a sky colour instead of the frame's black background.
    static void clearToSky(float r, float g, float b) {
        glClearColor(r, g, b, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    // Safe whether or not the scene was opened (a skipped set-up).
    void TearDown() override {
        if (resources) {
            glDisableClientState(GL_VERTEX_ARRAY);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            setTexture2D(false);
            resources.reset();
        }
        viewState = savedView;
    }

    // An untextured block of the colour about `centre` (a stand-in figure).
    static void drawBlock(const Vec3& centre, const Vec3& half, unsigned char r, unsigned char g, unsigned char b) {
        setTexture2D(false);
        glColor3ub(r, g, b);
        const float x0 = centre.x - half.x, x1 = centre.x + half.x, y0 = centre.y - half.y, y1 = centre.y + half.y;
        const float z0 = centre.z - half.z, z1 = centre.z + half.z;
        const float quads[6][4][3] = {
            {{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}}, {{x0, y1, z0}, {x1, y1, z0}, {x1, y1, z1}, {x0, y1, z1}},
            {{x0, y0, z0}, {x0, y1, z0}, {x0, y1, z1}, {x0, y0, z1}}, {{x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}},
            {{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}}, {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0}},
        };
        glBegin(GL_QUADS);
        for (const auto& q : quads)
            for (const auto& v : q) glVertex3f(v[0], v[1], v[2]);
        glEnd();
        glColor3f(1, 1, 1);
        setTexture2D(true);
    }

    uint32_t colourAt(const Vec3& p) {
        int32_t x = 0, y = 0;
        EXPECT_TRUE(camera.worldToWindow(width, height, p, x, y, false));
        return gltest::rgbAt(x, y);
    }
    // Writes the frame as test-output/<folder>/<name>.bmp.
    void writePicture(const std::string& folder, const std::string& name) {
        std::vector<uint32_t> pixels = gltest::readRgb(0, 0, width, height);
        for (uint32_t& p : pixels) p |= 0xFF000000u;
        const std::filesystem::path out = std::filesystem::path(BROV_BINARY_DIR) / "test-output" / folder;
        std::filesystem::create_directories(out);
        EXPECT_TRUE(writeBmpFile((out / (name + ".bmp")).string(), width, height, pixels.data(), false));
    }

    int width = 0, height = 0;
    std::unique_ptr<ResourceManager> resources;
    ViewState savedView = viewState;  // taken before a set-up that may skip
    PerspectiveCamera camera;
};
