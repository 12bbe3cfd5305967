// A throw-away resources folder with a "Data" folder inside, made the base
// folder for the duration of a test, and helpers to fill it with loose files
// and ".brz" archives.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/io/file_path.h"
#include "core/io/resource_manager.h"
#include "support/temp_folder.h"

class DataFolderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.made()); }

    // Writes bytes to a path relative to the resources folder.
    void writeFile(const std::string& relative, const std::string& bytes) {
        std::filesystem::path p = std::filesystem::path(root) / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }

    void writeArchive(const std::string& relative, const std::vector<ArchiveMember>& members) {
        std::string bytes;
        ASSERT_TRUE(buildArchive(members, bytes));
        writeFile(relative, bytes);
    }

    // The whole content of a resource as open() delivers it; "<none>" when missing.
    static std::string readResource(ResourceManager& rm, const std::string& name, bool exact = false) {
        uint32_t size = 0;
        std::ifstream* in = rm.open(name, size, true, exact);
        if (!in) return "<none>";
        std::string bytes(size, '\0');
        in->read(bytes.data(), std::streamsize(size));
        bytes.resize(size_t(in->gcount()));
        rm.release(in);
        return bytes;
    }

    testsupport::TempDataFolder folder;
    const std::string root = folder.path();
};
