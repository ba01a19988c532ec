// Build tool: draws the product mark for the web UI's sidebar with the same code as the
// application and package icons, so the pages show no picture of their own making.
//
//   zarn_web_mark <output .png>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "context/default_window_icon.hpp"
#include "framework/image.hpp"

namespace {

// The sidebar shows the mark 13 pixels high; four times that stays sharp on dense screens.
constexpr uint32_t kPixels = 52;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output .png>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path out = argv[1];
    const auto png = framework::encode_png(app_lib::context::product_mark(kPixels));
    std::filesystem::create_directories(out.parent_path());
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    if (png) file.write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
    if (!png || !file.flush()) {
        std::fprintf(stderr, "zarn_web_mark: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
