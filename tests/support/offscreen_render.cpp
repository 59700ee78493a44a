/*
 * Reads the window's whole drawable into an image straight through GL, four bytes a pixel with
 * rows unpadded and the bottom row first.
 */
#include "support/offscreen_render.h"

#include <GLES3/gl3.h>

namespace shimmer::test {

Image OffscreenRender::CaptureOutput() {
    Image img;
    img.width = window_->drawableWidth();
    img.height = window_->drawableHeight();
    img.pixels.resize(static_cast<size_t>(img.width) * static_cast<size_t>(img.height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, img.width, img.height, GL_RGBA, GL_UNSIGNED_BYTE, img.pixels.data());
    return img;
}

}  // namespace shimmer::test
