#include "shell/picture.h"

#include <filesystem>
#include <mutex>
#include <string>
#include <variant>

#include "storage/resources.h"

namespace tallyrook::ui {

const core::image::Image* app_picture() {
    // Read by the core's decoder: Qt's own reader first loads every image
    // format plugin it has, and their libraries, to read one small PNG.
    using Read = std::variant<std::monostate, core::image::Image, std::string>;
    static std::once_flag once;
    static Read read;
    std::call_once(once, [] {
        const auto path = core::resources::resource_path({"assets", "app_icon.png"});
        std::error_code ec;
        if (!std::filesystem::exists(path, ec)) {
            return;
        }
        try {
            read = core::image::decode_file(path);
        } catch (const std::exception& e) {
            read = std::string(e.what());
        }
    });
    if (const auto* failure = std::get_if<std::string>(&read)) {
        throw core::image::ImageError(*failure);
    }
    return std::get_if<core::image::Image>(&read);
}

} // namespace tallyrook::ui
