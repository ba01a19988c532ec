// What the recording-file commands refuse to read, and how private the files they write are.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>

#include "audio/files.hpp"
#include "recording_files_fixture.hpp"

using namespace app_lib::audio;
using recording_test::Fixture;

namespace {

std::vector<uint8_t> bytes_of(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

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

// What a page or another local program planted in the dictation-audio folder is replaced by the
// entry's new file: a link there is not followed (its target keeps its contents), and a FIFO
// is not written into (nor waited on: a reader is held open here so that the old way of opening
// it would not hang the test but fill the pipe).
TEST(RecordingFileSafety, DictationAudioReplacesAPlantedEntryWithoutOpeningIt) {
    Fixture f;
    const std::filesystem::path folder = f.data() / "dictation-audio";
    Fixture::write(f.recordings() / "recording-7-raw.wav", "recorded");
    struct Case {
        const char* how;
        std::function<framework::Result<std::string>(const std::string& id)> store;
        const char* stored;
    };
    const Case cases[] = {
        {"write", [&](const std::string& id) { return write_dictation_audio(f.app.handle(), id, bytes_of("written")); },
         "written"},
        {"persist",
         [&](const std::string& id) {
             return persist_dictation_audio(f.app.handle(), id, (f.recordings() / "recording-7-raw.wav").string());
         },
         "recorded"},
    };
    for (const Case& c : cases) {
        const std::string linked = std::string(c.how) + "-link", piped = std::string(c.how) + "-fifo";
        Fixture::write(f.home / "victim", "the user's file");
        std::filesystem::create_directories(folder);
        std::filesystem::create_symlink(f.home / "victim", folder / (linked + ".wav"));
        ASSERT_EQ(mkfifo((folder / (piped + ".wav")).c_str(), 0600), 0);
        int reader = ::open((folder / (piped + ".wav")).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);

        for (const std::string& id : {linked, piped}) {
            auto stored = c.store(id);
            ASSERT_TRUE(stored.ok()) << c.how << " " << id << ": " << stored.error_text();
            // Checked first: reading a FIFO left in place would wait for a writer.
            ASSERT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(folder / (id + ".wav"))))
                << c.how << " " << id;
            EXPECT_EQ(read_text(folder / (id + ".wav")), c.stored) << c.how << " " << id;
            EXPECT_EQ(mode_of(folder / (id + ".wav")), 0600u) << c.how << " " << id;
        }
        EXPECT_EQ(read_text(f.home / "victim"), "the user's file") << c.how;
        char piped_bytes[16];
        EXPECT_LE(::read(reader, piped_bytes, sizeof piped_bytes), 0) << c.how;
        ::close(reader);
    }
    // Nothing staged is left beside the entries.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"persist-fifo.wav", "persist-link.wav", "write-fifo.wav", "write-link.wav"}));
}

// A folder where the entry's file should be: the write fails with the system's reason, and
// leaves neither a staged file nor a changed folder behind.
TEST(RecordingFileSafety, AFailedDictationWriteLeavesNothingBehind) {
    Fixture f;
    const std::filesystem::path folder = f.data() / "dictation-audio";
    std::filesystem::create_directories(folder / "entry.wav" / "inside");
    auto written = write_dictation_audio(f.app.handle(), "entry", bytes_of("audio"));
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error_text(), "Failed to write dictation audio: Is a directory (os error 21)");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
    EXPECT_TRUE(std::filesystem::exists(folder / "entry.wav" / "inside"));
}
