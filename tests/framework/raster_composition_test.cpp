// Which OpenGL renderers are the processor drawing, so that the web views compose in raster.
#include <gtest/gtest.h>

#include "framework/qt/raster_composition.hpp"

namespace {

struct RendererCase {
    const char* renderer;
    bool software;
};

TEST(RasterComposition, NamesSoftwareRasterizersOnly) {
    const RendererCase cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"swrast", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        // Hardware drivers that compile their shaders with LLVM say so in their names.
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)", false},
        {"SVGA3D; build: RELEASE;  LLVM;", false},
        {"virgl (llvmpipe)", false},
        {"NVIDIA GeForce GTX 1650/PCIe/SSE2", false},
        {"", false},
    };
    for (const RendererCase& c : cases) {
        EXPECT_EQ(framework::qt::is_software_gl_renderer(c.renderer), c.software) << c.renderer;
    }
}

}  // namespace
