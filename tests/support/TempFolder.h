#pragma once
// A fixture with an empty folder of its own under the system's temporary folder, removed afterwards.

#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

class TempFolderTest : public ::testing::Test {
protected:
    // A fresh folder named after `purpose`, the process and the running test.
    explicit TempFolderTest(const std::string& purpose) {
        folder = std::filesystem::temp_directory_path() /
                 ("lettrix-" + purpose + "-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    ~TempFolderTest() override { std::filesystem::remove_all(folder); }

    // The test's folder.
    std::filesystem::path folder;
};
