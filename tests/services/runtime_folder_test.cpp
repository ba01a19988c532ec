// Without a runtime folder of the user's own, the instance files go to a folder only the user
// can create: a name another user planted in the shared temporary folder stops nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/services/single_instance/instance_files.hpp"
#include "temp_folder.hpp"

using services_test::TempFolder;

TEST(RuntimeFolder, ANamePlantedInTheTemporaryFolderDoesNotStopTheStart) {
    const std::string identifier = "com.example.runtime." + std::to_string(getpid());
    TempFolder shared_tmp;
    TempFolder cache;
    // What another user can do before the first start: take the name in the temporary folder
    // that a per-user folder there would have.
    services_test::write_file(shared_tmp.path() / (identifier + "-" + std::to_string(geteuid())), "taken");
    setenv("TMPDIR", shared_tmp.path().c_str(), 1);
    setenv("XDG_CACHE_HOME", cache.path().c_str(), 1);
    unsetenv("XDG_RUNTIME_DIR");

    auto folder = framework::services::instance_runtime_dir(identifier);
    unsetenv("TMPDIR");
    unsetenv("XDG_CACHE_HOME");
    ASSERT_TRUE(folder.ok()) << folder.error_text();
    EXPECT_EQ(*folder, cache.path() / identifier);
    struct stat info {};
    ASSERT_EQ(lstat(folder->c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_uid, geteuid());
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}
