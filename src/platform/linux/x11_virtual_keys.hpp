#pragma once
// Between X keysyms and the virtual-key codes the application's key handlers use.
#include <cstdint>
#include <vector>

namespace platform::linux_backend {

// The virtual key of a keysym (letters either case); vk::kUnmapped for keys without one.
uint32_t virtual_key_of_keysym(uint32_t keysym);
// Every keysym that gives the virtual key (for grabbing it).
std::vector<uint32_t> keysyms_of_virtual_key(uint32_t vk_code);

}  // namespace platform::linux_backend
