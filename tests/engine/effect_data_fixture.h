// The shader effects drawn for real: the shared OpenGL context, the default data
// set's shaders and maps as the current resources, and the pictures the tests
// draw written to the test output folder for a person to look at.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/io/resource_manager.h"
#include "engine/images/image.h"
#include "support/gl_test_context.h"

namespace effecttest {

class DefaultDataEffects : public ::testing::Test {
protected:
    // A source file the test's effect needs; the test skips when the data set
    // is not built.
    virtual const char* requiredSource() const = 0;
    virtual bool needsShaders() const { return true; }

    void SetUp() override {
        REQUIRE_GL_CONTEXT();
        if (needsShaders() && !shadersAvailable()) GTEST_SKIP() << "the driver offers no shaders";
        resources = std::make_unique<ResourceManager>();
        resources->scanFolder(FilePath(std::string(BROV_BINARY_DIR) + "/Data", true));
        if (!resources->exists(requiredSource())) GTEST_SKIP() << "the default data is not built";
    }
    void TearDown() override { resources.reset(); }

    std::unique_ptr<ResourceManager> resources;
};

// Writes read-back pixels (0xRRGGBB, bottom row first) as an opaque BMP named
// name + ".bmp" in the engine's test output folder.
inline bool writeTestPicture(const std::string& name, int width, int height, std::vector<uint32_t> pixels) {
    const std::filesystem::path out = std::filesystem::path(BROV_BINARY_DIR) / "test-output" / "engine";
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    for (uint32_t& p : pixels) p |= 0xFF000000u;
    return writeBmpFile((out / (name + ".bmp")).string(), width, height, pixels.data(), false);
}

}  // namespace effecttest
