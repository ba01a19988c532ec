// What the recording-file commands refuse to read, and how private the files they write are.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "audio/files.hpp"
#include "recording_files_fixture.hpp"

using namespace app_lib::audio;
using recording_test::Fixture;

namespace {

mode_t mode_of(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

}  // namespace

// A FIFO would hold the event loop until someone wrote to it; a folder is no recording either.
TEST(RecordingFileSafety, OnlyARegularFileIsRead) {
    Fixture f;
    ASSERT_EQ(mkfifo((f.recordings() / "recording-1.wav").c_str(), 0600), 0);
    std::filesystem::create_directory(f.recordings() / "recording-2.wav");
    for (const char* name : {"recording-1.wav", "recording-2.wav"}) {
        auto read = read_recording_file(f.app.handle(), (f.recordings() / name).string());
        ASSERT_FALSE(read.ok()) << name;
        EXPECT_EQ(read.error_text(), "Failed to read recording file: not a regular file") << name;
    }
}

TEST(RecordingFileSafety, DictationAudioIsTheUsersAlone) {
    const mode_t umask_before = umask(022);
    Fixture f;
    auto written = write_dictation_audio(f.app.handle(), "entry-1", {1, 2, 3});
    ASSERT_TRUE(written.ok()) << written.error_text();
    EXPECT_EQ(mode_of(f.data() / "dictation-audio"), 0700u);
    EXPECT_EQ(mode_of(f.data() / "dictation-audio" / "entry-1.wav"), 0600u);
    umask(umask_before);
}
