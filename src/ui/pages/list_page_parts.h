#pragma once

#include <functional>

#include <QString>

#include "shell/theme.h"
#include "widgets/table_panel.h"

class QFrame;
class QLabel;
class QPushButton;
class QWidget;

// What the two full-page lists reached from other pages share: a header with
// a back button and an iconed title, and a table card whose rows carry a
// coloured strip and do not react to clicks.
namespace tallyrook::ui::list_pages {

struct ListHeader {
    QFrame* bar = nullptr;
    QPushButton* back = nullptr; // nullptr without a way back
    QLabel* title = nullptr;
    QLabel* subtitle = nullptr;
};

// A 72 px bar: the back button (shown only with `on_back`), then the icon in
// WARNING beside the title, and the subtitle under it.
ListHeader make_list_header(QWidget* parent, const QString& back_text, int back_width, const char* icon,
                            const QString& title, const QString& subtitle, std::function<void()> on_back);

// The table card's options: no title row, rows of text at 11 with 8 px above
// and below, and the empty state's picture.
widgets::TablePanelOptions table_options(const QString& table_name, const char* empty_icon,
                                         const theme::Pair& empty_icon_color);

} // namespace tallyrook::ui::list_pages
