/*
 * Offers stored categories that begin with what the user has typed in a line edit, and puts the
 * chosen one into it. An event filter on the entry drives this: a key release rebuilds the matches
 * and shows or hides the popup, while Enter and Escape presses go to the popup when it is shown
 * and to the callbacks otherwise. The matches are indexes into the category list, so the two must
 * change together.
 */
#include "pages/category_autocomplete.h"

#include <QKeyEvent>
#include <QLineEdit>

#include "storage/text.h"
#include "widgets/suggestion_popup.h"
#include "widgets/text_helpers.h"

namespace tallyrook::ui {

namespace {

namespace text = core::text;

} // namespace

CategoryAutocomplete::CategoryAutocomplete(QLineEdit* entry, std::function<void()> on_enter,
                                           std::function<void()> on_escape, std::function<void()> on_accepted)
    : QObject(entry), entry_(entry), popup_(new widgets::SuggestionPopup(entry, MAX_ROWS, ROW_HEIGHT)),
      on_enter_(std::move(on_enter)), on_escape_(std::move(on_escape)), on_accepted_(std::move(on_accepted)) {
    popup_->setObjectName(QStringLiteral("category_popup"));
    connect(popup_, &widgets::SuggestionPopup::accepted, this, &CategoryAutocomplete::accept);
    entry->installEventFilter(this);
}

void CategoryAutocomplete::set_categories(std::vector<std::string> categories) {
    categories_.clear();
    categories_.reserve(categories.size());
    for (std::string& category : categories) {
        // The key must be made first, because the next line moves the text out of category.
        std::string key = text::fold(category);
        categories_.emplace_back(std::move(key), std::move(category));
    }
    // Old indexes could point past the end of the new list. Until the next update_matches(),
    // accept() ignores any row.
    matches_.clear();
}

void CategoryAutocomplete::update_matches() {
    matches_.clear();
    const std::string typed = text::fold(text::trim(entry_->text().toStdString()));
    if (!typed.empty()) {
        for (std::size_t i = 0; i < categories_.size(); ++i) {
            // Only the start counts: typing "ring" does not offer "earring".
            if (categories_[i].first.starts_with(typed)) {
                matches_.push_back(i);
            }
        }
    }
    if (matches_.empty()) {
        popup_->hide_popup();
        return;
    }
    popup_->show_rows(static_cast<int>(matches_.size()), [this](int row) {
        return QStringLiteral("  ") + qs(categories_[matches_[static_cast<std::size_t>(row)]].second);
    });
}

void CategoryAutocomplete::accept(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= matches_.size()) {
        return;
    }
    entry_->setText(qs(categories_[matches_[static_cast<std::size_t>(row)]].second));
    popup_->hide_popup();
    if (on_accepted_) {
        on_accepted_();
    }
}

bool CategoryAutocomplete::eventFilter(QObject* watched, QEvent* event) {
    if (watched != entry_) {
        return QObject::eventFilter(watched, event);
    }
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (is_enter(key)) {
            if (popup_->is_shown()) {
                popup_->accept_current();
            } else if (on_enter_) {
                on_enter_();
            }
            // Consumes the key press, so that a surrounding dialog does not also act on Enter or
            // Escape.
            return true;
        }
        if (key == Qt::Key_Escape) {
            if (popup_->is_shown()) {
                popup_->hide_popup();
            } else if (on_escape_) {
                on_escape_();
            }
            return true;
        }
    } else if (event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // These releases must not search again. After Enter takes a suggestion, the entry holds
        // the full name, which matches itself, and the release would reopen the popup.
        const bool navigation = key == Qt::Key_Down || key == Qt::Key_Up || is_enter(key) || key == Qt::Key_Escape ||
                                key == Qt::Key_Tab || key == Qt::Key_Backtab;
        if (!navigation) {
            update_matches();
        }
    }
    return false;
}

} // namespace tallyrook::ui
