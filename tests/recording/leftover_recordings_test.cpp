// Recording files a killed run left behind are removed at start; nothing else in the folder is.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "audio/leftover_recordings.hpp"
#include "recording_files_fixture.hpp"

using namespace app_lib::audio;
using recording_test::Fixture;

namespace {

// Only numbers below this one count as left over. 1764999999999 is one less and goes, while
// 1765000000000 is equal to it and stays, so the boundary itself belongs to this run.
constexpr uint64_t kStartedAt = 1'765'000'000'000;

// Sorted, because a directory iterator promises no order. The order is by bytes, so
// "Recording-5.wav" with its capital comes before "notes.wav".
std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(LeftoverRecordings, OnlyOurEarlierRecordingFilesGo) {
    Fixture f;
    const std::filesystem::path r = f.recordings();
    // The first three go: both name forms with a number just under the start, and the smallest
    // number, 0. The long row of nines does not fit in 64 bits and must not wrap round to a small
    // number.
    for (const char* name : {"recording-1764999999999.wav", "recording-1764999999999-raw.wav", "recording-0.wav",
                             // kept: this run's, other names, and what only looks like ours
                             "recording-1765000000000.wav", "recording-1765000000001-raw.wav", "notes.wav",
                             "recording-5.wav.bak", "recording-.wav", "recording-5-raw-raw.wav", "recording-x5.wav",
                             "recording-99999999999999999999999.wav", "Recording-5.wav"}) {
        Fixture::write(r / name, "RIFF");
    }
    Fixture::write(f.data() / "elsewhere.wav", "the user's");
    // The numbers 6, 7 and 8 are all below the start, so by name alone these three would go. They
    // stay because a link, a folder and a FIFO are not regular files.
    std::filesystem::create_symlink(f.data() / "elsewhere.wav", r / "recording-6.wav");
    std::filesystem::create_directory(r / "recording-7.wav");
    ASSERT_EQ(mkfifo((r / "recording-8-raw.wav").c_str(), 0600), 0);

    EXPECT_EQ(remove_leftover_recordings(r, kStartedAt), 3u);
    EXPECT_EQ(names_in(r), (std::vector<std::string>{
                               "Recording-5.wav", "notes.wav", "recording-.wav", "recording-1765000000000.wav",
                               "recording-1765000000001-raw.wav", "recording-5-raw-raw.wav", "recording-5.wav.bak",
                               "recording-6.wav", "recording-7.wav", "recording-8-raw.wav",
                               "recording-99999999999999999999999.wav", "recording-x5.wav"}));
    EXPECT_TRUE(std::filesystem::exists(f.data() / "elsewhere.wav"));
}

// A link planted in place of the recordings folder is not followed into another folder.
TEST(LeftoverRecordings, ALinkInPlaceOfTheFolderIsNotFollowed) {
    Fixture f;
    const std::filesystem::path other = f.data() / "other";
    Fixture::write(other / "recording-1-raw.wav", "RIFF");
    // This works because the fixture leaves the folder empty, and it frees the name for the link.
    std::filesystem::remove(f.recordings());
    std::filesystem::create_directory_symlink(other, f.recordings());
    EXPECT_EQ(remove_leftover_recordings(f.recordings(), kStartedAt), 0u);
    EXPECT_TRUE(std::filesystem::exists(other / "recording-1-raw.wav"));
    // No folder at all: nothing to do.
    EXPECT_EQ(remove_leftover_recordings(f.data() / "missing", kStartedAt), 0u);
}
