#include "raster_composition.hpp"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>

#include <array>

namespace framework::qt {

bool is_software_gl_renderer(std::string_view renderer) {
    // Hardware drivers may name LLVM too (their shader compiler), so only the start counts.
    static constexpr std::array<std::string_view, 4> kSoftwareRenderers{"llvmpipe", "softpipe", "Software Rasterizer", "swrast"};
    for (std::string_view name : kSoftwareRenderers) {
        if (renderer.starts_with(name)) return true;
    }
    return false;
}

namespace {

// The renderer of the context every web view's OpenGL shares (the engine makes it with the
// QApplication), or empty when there is none.
std::string shared_context_renderer() {
    QOpenGLContext* shared = QOpenGLContext::globalShareContext();
    if (!shared) return {};
    QOffscreenSurface surface;
    surface.setFormat(shared->format());
    surface.create();
    if (!surface.isValid() || !shared->makeCurrent(&surface)) return {};
    const auto* renderer = reinterpret_cast<const char*>(shared->functions()->glGetString(GL_RENDERER));
    std::string name = renderer ? renderer : "";
    shared->doneCurrent();
    return name;
}

}  // namespace

CompositionChoice compose_in_software_without_gpu() {
    if (!qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) return {};
    CompositionChoice choice;
    choice.decided = true;
    choice.gl_renderer = shared_context_renderer();
    // Without a usable OpenGL there is nothing else to compose with.
    choice.raster = choice.gl_renderer.empty() || is_software_gl_renderer(choice.gl_renderer);
    if (choice.raster) QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    return choice;
}

}  // namespace framework::qt
