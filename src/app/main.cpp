// tallyrook: the window program.
#include <exception>
#include <optional>
#include <string>

#include "shell/application.h"
#include "shell/first_paint_probe.h"
#include "shell/main_window.h"
#include "storage/app_info.h"
#include "storage/applog.h"
#include "storage/paths.h"

int main(int argc, char** argv) {
    namespace core = tallyrook::core;
    namespace ui = tallyrook::ui;
    core::applog::setup();
    ui::route_qt_messages_to_log();
    int status = 0;
    // Outlives the attempt below, so a fatal start-up error can still show
    // the crash dialog; made before the data folder is touched for the same
    // reason (it opens no window yet).
    std::optional<ui::Application> app;
    try {
        app.emplace(argc, argv);
        core::paths::migrate_legacy_data();
        ui::App window;
        ui::FirstPaintProbe::install_if_asked(&window);
        window.show();
        status = app->exec();
        core::applog::info("main", std::string(core::APP_NAME) + " exited normally");
    } catch (...) {
        ui::handle_fatal_startup_error(std::current_exception());
        status = 1;
    }
    app.reset();
    core::applog::shutdown();
    return status;
}
