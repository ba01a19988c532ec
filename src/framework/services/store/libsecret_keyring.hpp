#pragma once
// The Secret Service keyring through libsecret: secrets of the application are items of the
// user's default keyring, told apart by the application identifier and their name.
#include <memory>
#include <string>

#include "secret_keyring.hpp"

namespace framework::services {

std::shared_ptr<SecretKeyring> make_libsecret_keyring(const std::string& application_identifier);

}  // namespace framework::services
