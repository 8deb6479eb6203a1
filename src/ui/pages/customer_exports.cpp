/*
 * Turns customer data into files by filling in one request per save: a dialog setup, a write
 * callback and the four result texts, then handing it to exporting::run(), whose result goes
 * straight back to the caller. The two list exports first stop on an empty list, while the profile
 * export has no such check. Both PDF exports share one builder for everything but the title, the
 * proposed name and the callback.
 */
#include "pages/customer_exports.h"

#include "shell/dialogs.h"
#include "widgets/text_helpers.h"

namespace tallyrook::ui::customer_exports {

namespace {

namespace cx = core::customer_export;
using List = std::vector<core::customers_db::CustomerListEntry>;

const QString PDF_FILTER = QStringLiteral("PDF Files (*.pdf)");

// True means the caller must stop: the warning has already been shown, and the caller returns a
// default Result.
bool refuse_if_empty(const List& customers, QWidget* parent) {
    if (!customers.empty()) {
        return false;
    }
    dialogs::show_warning(QStringLiteral("No Data"), qs(cx::NO_DATA_TEXT), parent);
    return true;
}

// Leaves write unset, so a caller has to assign it before exporting::run(). The %1 in the texts is
// not filled in here.
exporting::Export pdf_request(const QString& title, const QString& proposed_name) {
    exporting::Export request;
    request.dialog = {.save = true,
                      .title = title,
                      .filter = PDF_FILTER,
                      .proposed_name = proposed_name,
                      .default_suffix = QStringLiteral("pdf")};
    request.success_title = QStringLiteral("Export Complete");
    request.success_text = QStringLiteral("PDF saved:\n%1");
    request.failure_title = QStringLiteral("Export Failed");
    request.failure_text = QStringLiteral("Could not save PDF.\n\n%1");
    return request;
}

} // namespace

exporting::Result export_list_csv(const List& customers, QWidget* parent) {
    if (refuse_if_empty(customers, parent)) {
        return {};
    }
    exporting::Export request;
    request.dialog = {.save = true,
                      .title = QStringLiteral("Save Customer List CSV"),
                      .filter = QStringLiteral("CSV Files (*.csv)"),
                      .proposed_name = QStringLiteral("customers.csv"),
                      .default_suffix = QStringLiteral("csv")};
    // The callback holds a reference to the caller's list, not a copy, so it may be called only
    // while that list is alive, which here means during run().
    request.write = [&customers](const std::filesystem::path& path) { cx::write_list_csv(path, customers); };
    request.success_title = QStringLiteral("Export Complete");
    request.success_text = QStringLiteral("CSV saved:\n%1");
    request.failure_title = QStringLiteral("Export Failed");
    request.failure_text = QStringLiteral("Could not save CSV.\n\n%1");
    return exporting::run(request, parent);
}

exporting::Result export_list_pdf(const List& customers, QWidget* parent) {
    if (refuse_if_empty(customers, parent)) {
        return {};
    }
    exporting::Export request = pdf_request(QStringLiteral("Save Customer List PDF"), QStringLiteral("customers.pdf"));
    request.write = [&customers](const std::filesystem::path& path) { cx::write_list_pdf(path, customers); };
    return exporting::run(request, parent);
}

exporting::Result export_profile_pdf(const cx::Profile& profile, QWidget* parent) {
    exporting::Export request = pdf_request(QStringLiteral("Save Customer Detail PDF"),
                                            qs(cx::profile_file_name(profile.customer.name)));
    request.write = [&profile](const std::filesystem::path& path) { cx::write_profile_pdf(path, profile); };
    return exporting::run(request, parent);
}

} // namespace tallyrook::ui::customer_exports
