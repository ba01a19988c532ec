#pragma once
// A headless application whose data folder (with an empty recordings folder) lives in a fresh
// temporary folder, removed afterwards.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "../audio/support.hpp"

namespace recording_test {

struct Fixture {
    std::filesystem::path home;
    audio_test::HeadlessApp app;

    static std::filesystem::path make_home() {
        char pattern[] = "/tmp/zarn-files-XXXXXX";
        std::filesystem::path dir = mkdtemp(pattern);
        setenv("XDG_DATA_HOME", dir.c_str(), 1);
        return dir;
    }
    Fixture() : home(make_home()) { std::filesystem::create_directories(recordings()); }
    ~Fixture() { std::filesystem::remove_all(home); }

    std::filesystem::path data() const { return home / "com.zarn.voice.test"; }
    std::filesystem::path recordings() const { return data() / "recordings"; }
    static void write(const std::filesystem::path& path, const std::string& text) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
};

}  // namespace recording_test
