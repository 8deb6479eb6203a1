#pragma once

#include <functional>

#include <QString>

class QWidget;

// The native open and save dialogs of every page, behind one test seam: a
// test answers them instead of a person, and sees what was asked.
namespace tallyrook::ui::file_dialogs {

struct FileRequest {
    bool save = false;
    QString title = {};
    QString filter = {};         // Qt's "Name (*.ext);;…" form
    QString proposed_name = {};  // save only
    QString default_suffix = {}; // save only, without the dot
    QString directory = {};      // where the dialog starts; empty: the toolkit's choice
};

// Answers a request instead of the native dialog: the chosen path, or an
// empty text for a cancelled dialog.
using Hook = std::function<QString(const FileRequest&)>;
// Empty restores the native dialogs.
void set_hook(Hook hook);

// The chosen path, empty when the dialog was cancelled.
QString ask(const FileRequest& request, QWidget* parent);

} // namespace tallyrook::ui::file_dialogs
