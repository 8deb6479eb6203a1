#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <QObject>

class QLineEdit;

namespace tallyrook::ui {

namespace widgets {
class SuggestionPopup;
} // namespace widgets

// Category suggestions under the form's Category entry: prefix matches of the
// stored categories, compared folded, in a popup of at most five rows.
class CategoryAutocomplete : public QObject {
    Q_OBJECT
public:
    static constexpr int MAX_ROWS = 5;
    static constexpr int ROW_HEIGHT = 26;

    // on_enter runs for Enter while the popup is hidden, on_escape for Escape
    // while it is hidden; on_accepted after a suggestion was taken.
    CategoryAutocomplete(QLineEdit* entry, std::function<void()> on_enter, std::function<void()> on_escape,
                         std::function<void()> on_accepted);

    void set_categories(std::vector<std::string> categories);
    widgets::SuggestionPopup* popup() const { return popup_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void update_matches();
    void accept(int row);

    QLineEdit* entry_;
    widgets::SuggestionPopup* popup_;
    std::function<void()> on_enter_;
    std::function<void()> on_escape_;
    std::function<void()> on_accepted_;
    // (folded, as stored) for every category.
    std::vector<std::pair<std::string, std::string>> categories_;
    std::vector<std::size_t> matches_;
};

} // namespace tallyrook::ui
