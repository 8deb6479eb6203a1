// tallyrook: the window program.
#include <exception>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#ifndef _WIN32
#include <fontconfig/fontconfig.h>
#endif

#include "pages/dashboard_page.h"
#include "platform/heap.h"
#include "shell/application.h"
#include "shell/first_paint_probe.h"
#include "shell/main_window.h"
#include "storage/app_info.h"
#include "storage/applog.h"
#include "storage/paths.h"

namespace {

// Qt reads the system's font configuration when it first lays out text: tens
// of milliseconds of parsing that the first paint would wait for. It is read
// on a thread of its own while Qt loads its platform plugin, and waited for
// before the application object installs its fonts.
class FontConfigurationReader {
public:
    FontConfigurationReader() {
#ifndef _WIN32
        try {
            thread_ = std::thread([] { FcInit(); });
        } catch (const std::system_error&) {
            // No thread: Qt reads it when it needs it, as it would anyway.
        }
#endif
    }
    ~FontConfigurationReader() {
        wait();
    }
    FontConfigurationReader(const FontConfigurationReader&) = delete;
    FontConfigurationReader& operator=(const FontConfigurationReader&) = delete;

    void wait() {
        if (thread_.joinable()) {
            thread_.join();
        }
    }

private:
    std::thread thread_;
};

} // namespace

int main(int argc, char** argv) {
    namespace core = tallyrook::core;
    namespace ui = tallyrook::ui;
    core::platform::start_heap_in_large_pages();
    FontConfigurationReader fonts;
    core::applog::setup();
    ui::route_qt_messages_to_log();
    int status = 0;
    // Outlives the attempt below, so a fatal start-up error can still show
    // the crash dialog.
    std::optional<ui::Application> app;
    try {
        // The first page's data is read while Qt starts, which on a large
        // shop takes as long; the data folder is made ready for it first. A
        // failure of either is reported once the crash dialog can be shown.
        std::exception_ptr early_failure;
        try {
            core::paths::migrate_legacy_data();
            ui::Dashboard::read_ahead();
        } catch (...) {
            early_failure = std::current_exception();
        }
        app.emplace(argc, argv, [&fonts] { fonts.wait(); });
        if (early_failure) {
            std::rethrow_exception(early_failure);
        }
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
