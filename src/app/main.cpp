// tallyrook: the window program.
#include <QApplication>

#include "shell/main_window.h"
#include "storage/app_info.h"
#include "storage/applog.h"
#include "storage/config.h"
#include "storage/paths.h"

int main(int argc, char** argv) {
    namespace core = tallyrook::core;
    core::applog::setup();
    int status = 0;
    try {
        core::paths::migrate_legacy_data();
        QApplication app(argc, argv);
        core::config::load_and_apply();
        tallyrook::ui::App window;
        window.show();
        status = app.exec();
        core::applog::info("main", std::string(core::APP_NAME) + " exited normally");
    } catch (...) {
        core::applog::log_exception("main", core::applog::Level::Critical, "Fatal startup error",
                                    std::current_exception());
        status = 1;
    }
    core::applog::shutdown();
    return status;
}
