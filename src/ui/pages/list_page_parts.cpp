/*
 * Builds the header bar and the table settings for pages that are little more than one list.
 * make_list_header creates its widgets under a single bar and hands back pointers to them, and
 * table_options fills a plain value for the caller to pass to a TablePanel. Neither keeps state,
 * so they can be called in either order.
 */
#include "pages/list_page_parts.h"

#include <utility>

#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/icons.h"
#include "shell/style.h"
#include "widgets/form.h"

namespace tallyrook::ui::list_pages {

// The caller still has to put `bar` into its own layout. The other widgets are children of the bar
// and are deleted with it, so the returned pointers must not outlive it.
ListHeader make_list_header(QWidget* parent, const QString& back_text, int back_width, const char* icon,
                            const QString& title, const QString& subtitle, std::function<void()> on_back) {
    ListHeader header;
    header.bar = new QFrame(parent);
    header.bar->setObjectName(QStringLiteral("list_header"));
    header.bar->setFixedHeight(72);
    style::set_background(header.bar, theme::color(theme::CARD));
    auto* row = new QHBoxLayout(header.bar);
    row->setContentsMargins(20, 0, 20, 0);
    row->setSpacing(16);
    if (on_back) {
        header.back = widgets::make_button(back_text, back_width, 32, widgets::neutral_look(8), header.bar);
        header.back->setObjectName(QStringLiteral("back_button"));
        header.back->setFont(style::font(11));
        // The bar is the connection's context, so on_back is not called once the bar is gone.
        QObject::connect(header.back, &QPushButton::clicked, header.bar, std::move(on_back));
        row->addWidget(header.back);
    }
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // Equal stretches here and at the end centre the two lines in the fixed-height bar.
    texts->addStretch(1);
    auto* title_row = new QHBoxLayout;
    title_row->setSpacing(0);
    auto* glyph = new QLabel(header.bar);
    glyph->setObjectName(QStringLiteral("title_icon"));
    glyph->setProperty("icon_name", QString::fromLatin1(icon));
    glyph->setPixmap(icons::load(icon, 22, theme::WARNING)->pixmap());
    title_row->addWidget(glyph);
    header.title = widgets::make_label(QStringLiteral("  ") + title, style::font(20, true), theme::TEXT, header.bar);
    header.title->setObjectName(QStringLiteral("list_title"));
    title_row->addWidget(header.title);
    title_row->addStretch(1);
    texts->addLayout(title_row);
    header.subtitle = widgets::make_label(subtitle, style::font(11), theme::TEXT_MUTED, header.bar);
    header.subtitle->setObjectName(QStringLiteral("list_subtitle"));
    texts->addWidget(header.subtitle);
    texts->addStretch(1);
    row->addLayout(texts, 1);
    return header;
}

widgets::TablePanelOptions table_options(const QString& table_name, const char* empty_icon,
                                         const theme::Pair& empty_icon_color) {
    widgets::TablePanelOptions options;
    options.table_name = table_name;
    options.empty_icon = empty_icon;
    options.empty_icon_color = empty_icon_color;
    options.header_font = style::font(11, true);
    options.header_text = theme::color(theme::TEXT);
    options.look.font = style::font(11);
    // Follows the font's real height: a font 15 px high gives rows of 31 px.
    options.look.row_height = QFontMetrics(options.look.font).height() + 16;
    options.look.selectable = false;
    options.look.hover = false;
    options.look.accent_strip = false;
    return options;
}

} // namespace tallyrook::ui::list_pages
