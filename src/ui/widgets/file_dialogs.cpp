/*
 * Answers a file request through the hook when one is set, otherwise through Qt's open or save
 * dialog; a cancel in Qt's dialogs gives an empty text.
 */
#include "widgets/file_dialogs.h"

#include <QFileDialog>

namespace tallyrook::ui::file_dialogs {

namespace {

Hook& hook() {
    static Hook instance;
    return instance;
}

} // namespace

void set_hook(Hook replacement) {
    hook() = std::move(replacement);
}

QString ask(const FileRequest& request, QWidget* parent) {
    if (hook()) {
        return hook()(request);
    }
    if (!request.save) {
        return QFileDialog::getOpenFileName(parent, request.title, request.directory, request.filter);
    }
    // Built by hand because QFileDialog::getSaveFileName takes no default suffix; with suffix csv,
    // a typed "report" comes back as "report.csv".
    QFileDialog dialog(parent, request.title, request.directory, request.filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(request.default_suffix);
    dialog.selectFile(request.proposed_name);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().constFirst();
}

} // namespace tallyrook::ui::file_dialogs
