#pragma once
// Where OpenGL is itself drawn by the processor (a software rasterizer such as Mesa's llvmpipe,
// on a machine without a usable GPU), composing the web views through OpenGL only adds work:
// the rasterizer compiles its shaders with LLVM on the UI thread, which also serves the pages'
// files, while the pages load, and keeps a pool of drawing threads and their memory all day.
// Qt Quick's raster renderer composes the same frames directly. With a GPU nothing changes.
#include <string>
#include <string_view>

namespace framework::qt {

// Whether an OpenGL renderer string names a software rasterizer.
bool is_software_gl_renderer(std::string_view renderer);

struct CompositionChoice {
    bool decided = false;     // false when the user's QT_QUICK_BACKEND decides
    bool raster = false;      // the views compose without OpenGL
    std::string gl_renderer;  // what OpenGL reported, empty when none could be asked
};

// Picks the raster renderer when OpenGL is a software rasterizer or cannot be used. Call after
// the QApplication exists and before the first web view. A user's own QT_QUICK_BACKEND is left
// alone.
CompositionChoice compose_in_software_without_gpu();

}  // namespace framework::qt
