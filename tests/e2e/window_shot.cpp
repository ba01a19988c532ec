// Photographs what the screen shows where a top-level window lies, as a person would see it:
// the root window's pixels, desktop and other windows included. Writes a PNG and prints JSON:
// the window's geometry, whether it has a bounding shape and the box that shape spans in the
// window ("shapeBox": [x, y, width, height]), and the colours ("#rrggbb") of its
// four corner pixels, and the share of its pixels that are dark (every channel below 0x40), as
// the small windows' pills and unblended transparent pixels are.
// Usage: zarn-e2e-window-shot <window title> <out.png>
#include <QImage>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

template <class T>
struct Owned {
    T* reply;
    ~Owned() { std::free(reply); }
    T* operator->() const { return reply; }
    explicit operator bool() const { return reply != nullptr; }
};

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    Owned<xcb_intern_atom_reply_t> reply{
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
                              nullptr)};
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

std::string title_of(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t name, xcb_atom_t type) {
    Owned<xcb_get_property_reply_t> reply{
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, name, type, 0, 1024), nullptr)};
    if (!reply) return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.reply)),
                       static_cast<std::size_t>(xcb_get_property_value_length(reply.reply)));
}

// The mapped child of the root (or of a frame) with that title.
xcb_window_t find_window(xcb_connection_t* connection, xcb_window_t parent, const std::string& title, int depth) {
    const xcb_atom_t net_name = atom(connection, "_NET_WM_NAME");
    const xcb_atom_t utf8 = atom(connection, "UTF8_STRING");
    Owned<xcb_query_tree_reply_t> tree{xcb_query_tree_reply(connection, xcb_query_tree(connection, parent), nullptr)};
    if (!tree) return XCB_NONE;
    const xcb_window_t* children = xcb_query_tree_children(tree.reply);
    for (int i = 0; i < xcb_query_tree_children_length(tree.reply); ++i) {
        if (title_of(connection, children[i], net_name, utf8) == title ||
            title_of(connection, children[i], XCB_ATOM_WM_NAME, XCB_ATOM_STRING) == title) {
            Owned<xcb_get_window_attributes_reply_t> attributes{xcb_get_window_attributes_reply(
                connection, xcb_get_window_attributes(connection, children[i]), nullptr)};
            if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE) return children[i];
        }
        if (depth > 0) {
            if (xcb_window_t found = find_window(connection, children[i], title, depth - 1)) return found;
        }
    }
    return XCB_NONE;
}

double dark_share(const QImage& image) {
    long dark = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qRed(pixel) < 0x40 && qGreen(pixel) < 0x40 && qBlue(pixel) < 0x40) ++dark;
        }
    }
    return static_cast<double>(dark) / (image.width() * image.height());
}

std::string colour(const QImage& image, int x, int y) {
    char text[8];
    const QRgb pixel = image.pixel(x, y);
    std::snprintf(text, sizeof text, "#%02x%02x%02x", qRed(pixel), qGreen(pixel), qBlue(pixel));
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <window title> <out.png>\n", argv[0]);
        return 2;
    }
    int screen_number = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screen_number);
    if (xcb_connection_has_error(connection)) return 1;
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screen_number && screens.rem; ++i) xcb_screen_next(&screens);
    const xcb_window_t root = screens.data->root;

    const xcb_window_t window = find_window(connection, root, argv[1], 1);
    if (window == XCB_NONE) {
        std::printf("{\"found\":false}\n");
        return 0;
    }
    Owned<xcb_get_geometry_reply_t> geometry{
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr)};
    Owned<xcb_translate_coordinates_reply_t> at{xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, window, root, 0, 0), nullptr)};
    Owned<xcb_shape_query_extents_reply_t> shape{
        xcb_shape_query_extents_reply(connection, xcb_shape_query_extents(connection, window), nullptr)};
    if (!geometry || !at) return 1;
    const int width = geometry->width;
    const int height = geometry->height;

    Owned<xcb_get_image_reply_t> image{xcb_get_image_reply(
        connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root, at->dst_x, at->dst_y, static_cast<uint16_t>(width),
                      static_cast<uint16_t>(height), ~0u),
        nullptr)};
    if (!image || image->depth != 24) return 1;
    // 24-bit visuals come as 32 bits per pixel, blue first: Qt's RGB32 on a little-endian host.
    const QImage shot = QImage(xcb_get_image_data(image.reply), width, height, width * 4, QImage::Format_RGB32).copy();
    if (!shot.save(QString::fromLocal8Bit(argv[2]), "PNG")) return 1;

    const bool shaped = shape && shape->bounding_shaped;
    std::printf(
        "{\"found\":true,\"x\":%d,\"y\":%d,\"width\":%d,\"height\":%d,\"shaped\":%s,\"shapeBox\":[%d,%d,%d,%d],"
        "\"corners\":[\"%s\",\"%s\",\"%s\",\"%s\"],\"darkShare\":%.3f}\n",
        at->dst_x, at->dst_y, width, height, shaped ? "true" : "false",
        shaped ? shape->bounding_shape_extents_x : 0, shaped ? shape->bounding_shape_extents_y : 0,
        shaped ? shape->bounding_shape_extents_width : width, shaped ? shape->bounding_shape_extents_height : height,
        colour(shot, 0, 0).c_str(), colour(shot, width - 1, 0).c_str(), colour(shot, 0, height - 1).c_str(),
        colour(shot, width - 1, height - 1).c_str(), dark_share(shot));
    xcb_disconnect(connection);
    return 0;
}
