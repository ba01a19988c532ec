#pragma once
// Key pairs and signatures made by the real minisign tool, in a test's own folder.
#include <gtest/gtest.h>
#include <sodium.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "../services/temp_folder.hpp"

namespace updates_test {

using services_test::read_file;
using services_test::write_file;

// Standard padded Base64, the form of the configured key and of the feed's signatures.
inline std::string base64(const std::string& bytes) {
    std::string text(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1);
    return text;
}

class MinisignKeyPair {
public:
    MinisignKeyPair(const std::filesystem::path& folder, const std::string& name)
        : public_key_(folder / (name + ".pub")), secret_key_(folder / (name + ".key")) {
        run("-G -W -p " + quoted(public_key_) + " -s " + quoted(secret_key_));
    }

    std::string public_key_file() const { return read_file(public_key_); }

    // Signs `file` into `file`.minisig; pre-hashed unless `legacy`. Answers the signature text.
    std::string sign(const std::filesystem::path& file, bool legacy = false,
                     const std::string& trusted_comment = "timestamp:1 file:update") const {
        std::filesystem::path signature = file.string() + ".minisig";
        run(std::string("-S ") + (legacy ? "-l " : "") + "-s " + quoted(secret_key_) + " -m " + quoted(file) +
            " -x " + quoted(signature) + " -t " + quoted(trusted_comment));
        return read_file(signature);
    }

private:
    static std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }
    static void run(const std::string& arguments) {
        std::string command = std::string(MINISIGN_PROGRAM) + " " + arguments + " >/dev/null 2>&1 </dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    std::filesystem::path public_key_;
    std::filesystem::path secret_key_;
};

}  // namespace updates_test
