/*
 * Imports products from a table file, or with --dry-run shows what an import would do, and writes
 * the template file. Both ways of importing fill the same result object, error rows and preview
 * line, so the reporting at the end is shared. With --json the texts are held back and the result
 * object is printed once as a whole. Expected failures are turned into refusals, and a report that
 * cannot be written is told apart from a failed import.
 */
#include "cli.h"

#include <nlohmann/json.hpp>

#include "documents/import_manager.h"
#include "storage/output_guard.h"

namespace tallyrook::cli {

namespace im = core::import_manager;

namespace {

// The same keys serve the real import and the dry run, so a script can read "preview" alike in
// both.
nlohmann::ordered_json stats_json(const im::PreviewStats& s) {
    return {{"total", s.total},       {"ok", s.ok},           {"warnings", s.warnings},     {"errors", s.errors},
            {"file_dupes", s.file_dupes}, {"db_dupes", s.db_dupes}, {"importable", s.importable}};
}

} // namespace

int cmd_import(const std::vector<std::string>& words) {
    Args args = parse_args(words, {"--mode", "--errors"});
    require_known_options(args, {"--mode", "--errors", "--dry-run", "--json"});
    if (args.positional.size() != 1) {
        throw UsageError("import takes one file (.csv or .xlsx)");
    }
    // Without --mode duplicates are handled as "skip". An unknown word gives an empty result,
    // which is bad usage.
    const auto mode = im::parse_duplicate_mode(args.option("--mode").value_or("skip"));
    if (!mode) {
        throw UsageError("--mode must be skip, update or create");
    }
    const bool json = args.flag("--json");
    const std::optional<std::string> errors_path = args.option("--errors");
    // Checked before anything is imported: a refused report path must not
    // leave the user unsure whether the import happened.
    if (errors_path) {
        // An empty reason means the path is accepted.
        if (std::string reason = core::output_guard::refusal(*errors_path); !reason.empty()) {
            throw Refusal(reason);
        }
    }

    const auto refuse_missing = [](const im::DetectedColumns& detected) {
        if (detected.missing_required.empty()) {
            return;
        }
        std::string names;
        for (const auto& field : detected.missing_required) {
            // The separator goes before each name but the first, so fields A and B give "A, B".
            // The message uses the fields' labels, not their internal keys.
            names += (names.empty() ? "" : ", ") + std::string(im::field_label(field));
        }
        throw Refusal("Required columns not found: " + names);
    };
    const auto print_preview = [&](const im::PreviewStats& stats) {
        // Silent with --json, where a line of text would break the single JSON document; the same
        // numbers are in result["preview"].
        if (!json) {
            out() << "Preview (" << im::mode_name(*mode) << "): " << stats.total << " row(s), " << stats.ok << " ok, "
                  << stats.warnings << " with warnings, " << stats.errors << " with errors, " << stats.file_dupes
                  << " duplicate(s) within the file, " << stats.db_dupes << " already in the database, "
                  << stats.importable << " importable\n";
        }
    };

    // Filled in both output forms but printed just for --json.
    nlohmann::ordered_json result;
    result["mode"] = std::string(im::mode_name(*mode));
    std::vector<im::ErrorRow> error_rows;
    // Stays false in a dry run, which therefore returns 0 even if each row has errors.
    bool all_failed = false;
    if (!args.flag("--dry-run")) {
        // Read, checked and imported in one go: the rows go into the database
        // while the rest of the file is still being read.
        im::FileImport done;
        try {
            done = im::import_file(args.positional[0], *mode);
        } catch (const im::ImportReadError& e) {
            throw Refusal(e.what());
        } catch (const im::ImportError& e) {
            throw Refusal(e.what());
        }
        // Missing columns are reported before the counts, so no preview is printed for a file
        // whose columns do not fit.
        refuse_missing(done.columns);
        result["preview"] = stats_json(done.preview);
        print_preview(done.preview);
        const im::ImportSummary& summary = done.summary;
        error_rows = summary.error_rows;
        // The test for rows keeps a file without data rows from counting as failed, as 0 failed of
        // 0 rows would be equal. With 3 rows, 3 failed gives true; 2 failed and 1 skipped gives
        // false.
        all_failed = done.rows > 0 && summary.failed == static_cast<long long>(done.rows);
        result["summary"] = {{"imported", summary.imported},
                             {"updated", summary.updated},
                             {"skipped", summary.skipped},
                             {"failed", summary.failed}};
        if (!json) {
            out() << "Imported " << summary.imported << ", updated " << summary.updated << ", skipped "
                  << summary.skipped << ", failed " << summary.failed << "\n";
        }
    } else {
        // The dry run takes the steps one by one: read, map the columns, load the known names,
        // validate, count. It makes no call to import_file.
        im::SheetData sheet;
        try {
            sheet = im::read_file(args.positional[0]);
        } catch (const im::ImportReadError& e) {
            throw Refusal(e.what());
        }
        const auto detected = im::detect_column_mapping(sheet.headers);
        // Has to come before the validation, which relies on the mapping of the required columns.
        refuse_missing(detected);
        // Unreadable names would make every row look new: refused, not guessed.
        im::NameMaps names;
        try {
            names = im::load_name_maps();
        } catch (const im::ImportError& e) {
            throw Refusal(e.what());
        }
        const auto rows = im::parse_and_validate(sheet.rows, detected.mapping, names.active, names.archived);
        sheet = im::SheetData{}; // the texts are no longer needed: a large file's memory goes back now
        // Needs the mode because the same rows can count differently: what happens to a duplicate
        // depends on it.
        const auto stats = im::generate_preview_stats(rows, *mode);
        result["preview"] = stats_json(stats);
        print_preview(stats);
        for (const auto& row : rows) {
            // Rows with warnings are not listed; they show up in the preview counts alone.
            if (row.status == im::RowStatus::Error) {
                std::string joined;
                for (const auto& e : row.errors) {
                    // Several errors of one row are joined into one text, such as "a; b", because
                    // an error row has a single error field.
                    joined += (joined.empty() ? "" : "; ") + e;
                }
                // "(blank)" stands in for a missing name, so the line still shows something beside
                // the row number.
                error_rows.push_back({row.row_number, row.product_name.empty() ? "(blank)" : row.product_name, joined});
            }
        }
    }

    // The import is done whatever happens to the report: a failed report is
    // said so, and the exit status still tells the import's outcome, so a
    // script does not import the same file twice.
    std::optional<std::string> report_problem;
    // Without error rows no report is written, even if --errors was given, and the JSON then has
    // neither report key.
    if (errors_path && !error_rows.empty()) {
        if (im::generate_error_csv(error_rows, *errors_path)) {
            result["error_report"] = *errors_path;
            if (!json) {
                out() << "Error report: " << *errors_path << "\n";
            }
        } else {
            report_problem = "The error report could not be written to " + *errors_path + " (see the log).";
            // A separate key lets a script tell a failed report from one that was not needed.
            result["error_report_failed"] = *errors_path;
        }
    }
    if (json) {
        nlohmann::ordered_json errors = nlohmann::ordered_json::array();
        for (const auto& e : error_rows) {
            errors.push_back({{"row_number", e.row_number}, {"product_name", e.product_name}, {"error", e.error}});
        }
        // Present in the JSON even when empty, and independent of --errors.
        result["error_rows"] = errors;
        out() << result.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
    } else {
        for (const auto& e : error_rows) {
            out() << "  row " << e.row_number << " (" << e.product_name << "): " << e.error << "\n";
        }
    }
    if (report_problem) {
        // Goes to standard error so that it does not mix with the JSON or the row list.
        err() << *report_problem << "\n";
    }
    // Thrown last, after the report has been written and the rows listed, so the total failure
    // does not cut that work short.
    if (all_failed) {
        throw Refusal("No row could be imported.");
    }
    return 0;
}

// Writes the template to the one path given. Both kinds of failure end as a refusal, so the
// success line is reached just when generate_template returned normally.
int cmd_template(const std::vector<std::string>& words) {
    Args args = parse_args(words, {});
    require_known_options(args, {});
    if (args.positional.size() != 1) {
        throw UsageError("template takes one output file (.xlsx)");
    }
    try {
        im::generate_template(args.positional[0]);
    } catch (const core::output_guard::OutputRefused& e) {
        throw Refusal(e.what());
    } catch (const std::exception& e) {
        throw Refusal(std::string("Could not write the template:\n") + e.what());
    }
    out() << "Template written: " << args.positional[0] << "\n";
    return 0;
}

} // namespace tallyrook::cli
