// The data folder is the user's alone: new folders are made 0700 whatever the umask, and what
// an older version left readable by others is tightened at start, links left alone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "framework/private_files.hpp"

namespace {

class PrivateDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zarn-private-XXXXXX";
        root = mkdtemp(pattern);
        umask_before = umask(022);
    }
    void TearDown() override {
        umask(umask_before);
        std::filesystem::remove_all(root);
    }
    static void make_file(const std::filesystem::path& path, mode_t mode) {
        std::ofstream(path) << "x";
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
    }
    static mode_t mode_of(const std::filesystem::path& path) {
        struct stat info {};
        EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
        return info.st_mode & 07777;
    }

    std::filesystem::path root;
    mode_t umask_before = 0;
};

}  // namespace

TEST_F(PrivateDataTest, NewFoldersAreTheUsersAlone) {
    const std::filesystem::path folder = root / "data" / "com.zarn.voice" / "recordings";
    EXPECT_FALSE(framework::create_private_folders(folder));
    EXPECT_EQ(mode_of(root / "data" / "com.zarn.voice"), 0700u);
    EXPECT_EQ(mode_of(folder), 0700u);
    // An existing folder is fine, and left as it is.
    EXPECT_FALSE(framework::create_private_folders(folder));
    EXPECT_EQ(mode_of(root), 0700u);
}

TEST_F(PrivateDataTest, WhatAnOlderVersionLeftOpenIsTightened) {
    const std::filesystem::path data = root / "com.zarn.voice";
    std::filesystem::create_directories(data / "logs");
    std::filesystem::create_directories(data / "recordings");
    ASSERT_EQ(chmod(data.c_str(), 0755), 0);
    make_file(data / "zarn-history.db", 0644);
    make_file(data / "logs" / "ZARN Voice.log", 0644);
    make_file(data / "recordings" / "recording-1.wav", 0666);
    make_file(data / "recordings" / "tool", 0755);
    // A file outside, reached through a link inside: the link is no reason to change it.
    make_file(root / "outside.txt", 0644);
    std::filesystem::create_symlink(root / "outside.txt", data / "link.txt");

    ASSERT_TRUE(framework::tighten_private_data(data).ok());
    EXPECT_EQ(mode_of(data), 0700u);
    EXPECT_EQ(mode_of(data / "logs"), 0700u);
    EXPECT_EQ(mode_of(data / "recordings"), 0700u);
    EXPECT_EQ(mode_of(data / "zarn-history.db"), 0600u);
    EXPECT_EQ(mode_of(data / "logs" / "ZARN Voice.log"), 0600u);
    EXPECT_EQ(mode_of(data / "recordings" / "recording-1.wav"), 0600u);
    EXPECT_EQ(mode_of(data / "recordings" / "tool"), 0700u);
    EXPECT_EQ(mode_of(root / "outside.txt"), 0644u);
}
