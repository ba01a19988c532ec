// Writes the files the Linux install adds beside the program, from the program's own context:
// the icon PNGs drawn by the same code as the default window icon, laid out as the hicolor icon
// theme wants them, and the desktop entry. The entry's Exec line holds a placeholder that the
// install step replaces with the installed program's path, known only then.
// Usage: zarn_package_files <output folder>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "context/application_context.hpp"
#include "context/default_window_icon.hpp"
#include "framework/image.hpp"

namespace {

struct IconFile {
    uint32_t pixels;
    const char* theme_folder;  // the hicolor size folder
};

// The packaging icon list: 32x32, 128x128 and 128x128@2x (256 x 256 pixels). Its .icns and .ico
// entries are macOS and Windows formats; Linux uses none.
constexpr IconFile kIcons[] = {{32, "32x32"}, {128, "128x128"}, {256, "256x256"}};

bool write(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    return static_cast<bool>(out.flush());
}

std::string desktop_entry(const framework::AppConfig& context) {
    // No Categories and no MimeType: the application configures no category and no file types.
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" + context.product_name + "\n"
           "Comment=" + context.package.description + "\n"
           "Icon=" + context.identifier + "\n"
           "Exec=@ZARN_INSTALLED_PROGRAM@\n"
           "Terminal=false\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path out = argv[1];
    const framework::AppConfig context = app_lib::context::build_application_context(app_lib::context::WebAssetSet({}, ""));

    for (const IconFile& icon : kIcons) {
        auto png = framework::encode_png(app_lib::context::product_mark(icon.pixels));
        const auto path = out / "icons" / "hicolor" / icon.theme_folder / "apps" / (context.identifier + ".png");
        if (!png || !write(path, std::string(png->begin(), png->end()))) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    const auto entry = out / "applications" / (context.identifier + ".desktop");
    if (!write(entry, desktop_entry(context))) {
        std::fprintf(stderr, "cannot write %s\n", entry.c_str());
        return 1;
    }
    return 0;
}
