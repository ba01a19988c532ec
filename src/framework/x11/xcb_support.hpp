#pragma once
// What every xcb user here needs: replies owned by a unique_ptr (xcb hands them out to be
// freed), and atoms interned by name.
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace framework::x11 {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};

template <class T>
using XcbReply = std::unique_ptr<T, FreeReply>;

template <class T>
XcbReply<T> xcb_owned(T* reply) {
    return XcbReply<T>(reply);
}

// The atom of that name, created when missing; XCB_ATOM_NONE when the server does not answer.
inline xcb_atom_t intern_atom(xcb_connection_t* connection, std::string_view name) {
    auto cookie = xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.data());
    auto reply = xcb_owned(xcb_intern_atom_reply(connection, cookie, nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

}  // namespace framework::x11
