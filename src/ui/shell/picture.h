#pragma once

#include <QImage>

#include "documents/image.h"

namespace tallyrook::ui {

// A picture the core decoded or resized, as a QImage that owns its pixels:
// the core's buffer may go as soon as this returns.
inline QImage to_qimage(const core::image::Image& picture) {
    return QImage(picture.rgba.data(), picture.width, picture.height, picture.width * 4, QImage::Format_RGBA8888)
        .copy();
}

// The bundled application picture, read once per process for the window
// icon and the sidebar alike: nullptr when the file is missing. An
// unreadable file throws its ImageError at every call.
const core::image::Image* app_picture();

} // namespace tallyrook::ui
