#pragma once
// The text a second launch hands to the running instance: its working directory, then "|",
// then all its arguments (the program path first) joined by "|".
#include <string>
#include <string_view>
#include <vector>

namespace framework::services {

struct Handover {
    std::string cwd;
    std::vector<std::string> args;
};

std::string encode_handover(const std::string& cwd, const std::vector<std::string>& args);
// Splits at every "|": the first piece is the working directory, the rest the arguments.
Handover decode_handover(std::string_view text);

}  // namespace framework::services
