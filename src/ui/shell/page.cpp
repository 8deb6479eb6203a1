/*
 * Gives a page that overrides nothing its neutral behaviour: it reports no unsaved work, so a
 * section switch asks no question, and it ignores whatever navigation delivers.
 */
#include "shell/page.h"

namespace tallyrook::ui {

Page::Page(QWidget* parent) : QWidget(parent) {}
Page::~Page() = default;

bool Page::has_unsaved_changes() const {
    return false;
}

DiscardQuestion Page::discard_question() const {
    return {QStringLiteral("Unsaved Changes"),
            QStringLiteral("You have unsaved changes.\n\nLeaving this page will discard them."),
            QStringLiteral("Discard Changes"), QStringLiteral("Stay on Page")};
}

void Page::apply_navigation(const NavigateOptions&) {}

} // namespace tallyrook::ui
