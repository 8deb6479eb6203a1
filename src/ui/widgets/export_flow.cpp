/*
 * Runs one export from start to end: asks for a path, has the request's writer fill a temporary
 * file, then renames that file over the target. An empty path ends the run before anything is
 * written or shown. A standard exception from the write or the rename leads to one branch that
 * cleans up, logs and shows the error.
 */
#include "widgets/export_flow.h"

#include <atomic>
#include <exception>
#include <system_error>

#include <QCoreApplication>

#include "platform/desktop.h"
#include "shell/dialogs.h"
#include "storage/applog.h"
#include "widgets/text_helpers.h"

namespace tallyrook::ui::exporting {

namespace {

const char* const LOGGER = "ui.export";

// The error_code overload reports failure instead of throwing, so cleaning up after a caught
// exception cannot raise a file system error of its own.
void remove_quietly(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

} // namespace

std::filesystem::path temporary_beside(const std::filesystem::path& target) {
    // Unique within the process and across processes; created by the writer,
    // so the file gets the permissions any new file of the user gets.
    static std::atomic<unsigned> counter{0};
    // For report.csv in process 4120, the first call gives .report.csv.4120-1.tmp and the next one
    // ends in -2.tmp.
    const std::string name = "." + target.filename().string() + "." +
                             std::to_string(QCoreApplication::applicationPid()) + "-" + std::to_string(++counter) +
                             ".tmp";
    // Same folder as the target, because a rename cannot carry a file across file systems.
    return target.parent_path() / name;
}

Result run(const Export& request, QWidget* parent) {
    Result result;
    result.path = file_dialogs::ask(request.dialog, parent);
    if (result.path.isEmpty()) {
        return result;
    }
    const std::filesystem::path target = to_path(result.path);
    const std::filesystem::path temporary = temporary_beside(target);
    QString refusal_title;
    bool failed = true;
    try {
        remove_quietly(temporary);
        request.write(temporary);
        std::filesystem::rename(temporary, target);
        failed = false;
    } catch (const Refusal& refusal) {
        // Refusal is itself a std::exception, so its handler must stand before the general one, or
        // the title would be lost.
        refusal_title = refusal.title();
        result.reason = refusal.text();
    } catch (const std::exception& exc) {
        result.reason = QString::fromUtf8(exc.what());
    }
    if (failed) {
        remove_quietly(temporary);
        result.outcome = Outcome::Failed;
        core::applog::error(LOGGER, "[Export] " + str(request.dialog.title) + " failed: " + str(result.reason));
        if (!refusal_title.isEmpty()) {
            dialogs::show_error(refusal_title, result.reason, parent);
        } else {
            const QString text = request.failure_text.contains(QStringLiteral("%1"))
                                     ? request.failure_text.arg(result.reason)
                                     : request.failure_text;
            dialogs::show_error(request.failure_title, text, parent);
        }
        return result;
    }
    result.outcome = Outcome::Saved;
    const QString text = request.success_text.contains(QStringLiteral("%1")) ? request.success_text.arg(result.path)
                                                                            : request.success_text;
    dialogs::show_info(request.success_title, text, parent);
    if (request.open_after && !core::platform::open_with_default_program(target)) {
        core::applog::warning(LOGGER, "[Export] Could not open " + str(result.path) + " in a viewer");
    }
    return result;
}

} // namespace tallyrook::ui::exporting
