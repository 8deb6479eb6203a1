#pragma once

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include <QString>

#include "widgets/file_dialogs.h"

class QWidget;

// Saving a file the user asked for (a CSV or PDF export, a template, an error
// report), the same way on every page: the save dialog, the write, the message
// and, when wanted, the file opened in its viewer.
namespace tallyrook::ui::exporting {

// Thrown by a writer for a failure with its own title and text (such as a
// missing PDF component), shown unchanged.
class Refusal : public std::runtime_error {
public:
    Refusal(QString title, QString text)
        : std::runtime_error(text.toStdString()), title_(std::move(title)), text_(std::move(text)) {}
    const QString& title() const { return title_; }
    const QString& text() const { return text_; }

private:
    QString title_;
    QString text_;
};

struct Export {
    file_dialogs::FileRequest dialog;
    // Writes the whole file at the path given, which is a fresh file beside
    // the chosen one; throws on failure (the exception's text is the reason).
    std::function<void(const std::filesystem::path&)> write;
    QString success_title;
    QString success_text; // %1: the path
    QString failure_title;
    QString failure_text; // %1: the reason
    // Opens the saved file with the system's viewer; a viewer that cannot be
    // started is logged and otherwise ignored.
    bool open_after = false;
};

enum class Outcome { Cancelled, Saved, Failed };

struct Result {
    Outcome outcome = Outcome::Cancelled;
    QString path;
    QString reason;
};

// Asks for the path, writes the file so that the chosen path holds either its
// old content or the whole new file (never a half-written one), reports the
// outcome in a themed message over `parent`, and opens the file if asked.
Result run(const Export& request, QWidget* parent);

// The temporary file a write goes to before it replaces `target`.
std::filesystem::path temporary_beside(const std::filesystem::path& target);

} // namespace tallyrook::ui::exporting
