#include "shell/page.h"

namespace tallyrook::ui {

Page::Page(QWidget* parent) : QWidget(parent) {}
Page::~Page() = default;

bool Page::has_unsaved_changes() const {
    return false;
}
void Page::show_invoice(long long) {}
void Page::select_product(long long) {}
void Page::filter_low_stock() {}
void Page::apply_search(const QString&) {}
void Page::open_import_dialog() {}

} // namespace tallyrook::ui
