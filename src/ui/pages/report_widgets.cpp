/*
 * Builds the two display pieces the report pages share: a figure card whose value label is filled
 * in later, and a table widget with its own heading bar. The table widget stacks the rows and an
 * empty-text page, and starts on the latter. A caller hands it a model, changes the model's
 * records and then calls show_rows_or_empty, which picks the page from the row count; the widget
 * does not watch the model for that itself.
 */
#include "pages/report_widgets.h"

#include <QAbstractItemModel>
#include <QLabel>
#include <QLayout>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "shell/style.h"
#include "widgets/form.h"

namespace tallyrook::ui::report_widgets {

StatCard make_stat_card(const QString& object_name, const QString& caption, const theme::Pair& accent,
                        const theme::Pair& background, int radius, QWidget* parent) {
    StatCard card;
    card.frame = new QFrame(parent);
    // The name is also the #selector of the style sheet. With a plain QFrame rule the labels
    // inside would match too, since QLabel is a QFrame, and would draw a stripe of their own.
    card.frame->setObjectName(object_name);
    // The stripe is the card's own top border, so it follows the rounded corners.
    card.frame->setStyleSheet(QStringLiteral("QFrame#%1 { background-color: %2; border-radius: %3px;"
                                             " border-top: 3px solid %4; }")
                                  .arg(object_name, theme::hex(background), QString::number(radius), theme::hex(accent)));
    auto* column = new QVBoxLayout(card.frame);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(2);
    card.value = widgets::make_label(QStringLiteral("-"), style::font(22, true), theme::TEXT, card.frame);
    card.value->setObjectName(object_name + QStringLiteral("_value"));
    card.caption = widgets::make_label(caption, style::font(10), theme::TEXT_MUTED, card.frame);
    column->addWidget(card.value);
    column->addWidget(card.caption);
    return card;
}

void set_value(const StatCard& card, const QString& text, const theme::Pair& color) {
    card.value->setText(text);
    style::set_text_color(card.value, theme::color(color));
}

ListTable::ListTable(std::vector<widgets::Column> columns, ListTableLook look, const QString& empty_text,
                     QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Has to come before the table is built below, which moves columns away and would leave the
    // header without headings.
    header_ = new widgets::HeaderBar(columns, look.rows, this, look.header_height, style::font(11, true),
                                     theme::color(theme::TEXT), theme::TABLE_HDR, look.header_radius);
    const QList<QWidget*> labels = header_->labels();
    for (int index : look.right_headings) {
        // value() gives null for an index outside the list, so a wrong column number in
        // right_headings is skipped.
        if (auto* label = qobject_cast<QLabel*>(labels.value(index))) {
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The cells keep the gap between columns at their right.
            label->setContentsMargins(0, 0, look.rows.spacing, 0);
        }
    }
    column->addWidget(header_);

    stack_ = new QStackedWidget(this);
    table_ = new widgets::RowTableView(std::move(columns), look.rows, stack_);
    header_->follow(table_);
    stack_->addWidget(table_);
    // While the rows scroll, their scroll bar takes the right edge: the
    // headings end where the cells do.
    if (auto* strip = header_->findChild<QWidget*>(QStringLiteral("table_header_strip")); strip && strip->layout()) {
        QScrollBar* bar = table_->verticalScrollBar();
        // A maximum above 0 means the rows overflow the body: the right margin becomes the bar's
        // width, and goes back to 0 once they fit.
        connect(bar, &QScrollBar::rangeChanged, this, [strip, bar, left = look.rows.padding](int, int max) {
            strip->layout()->setContentsMargins(left, 0, max > 0 ? bar->sizeHint().width() : 0, 0);
        });
    }

    auto* empty_page = new QWidget(stack_);
    auto* empty_column = new QVBoxLayout(empty_page);
    empty_column->setContentsMargins(0, 0, 0, 0);
    empty_ = widgets::make_label(empty_text, style::font(11), theme::TEXT_MUTED, empty_page);
    empty_->setObjectName(QStringLiteral("empty_row"));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setFixedHeight(look.empty_height);
    empty_->setAutoFillBackground(true);
    style::set_background(empty_, theme::color(theme::ROW_ODD));
    empty_column->addWidget(empty_);
    empty_column->addStretch(1);
    stack_->addWidget(empty_page);
    // The empty line shows until show_rows_or_empty finds rows; setting a model does not switch
    // the page.
    stack_->setCurrentIndex(1);

    if (look.body_height > 0) {
        stack_->setFixedHeight(look.body_height);
    }
    // A body of fixed height gets no stretch; with body_height 0 it takes the spare height.
    column->addWidget(stack_, look.body_height > 0 ? 0 : 1);
}

void ListTable::set_model(QAbstractItemModel* model) {
    table_->setModel(model);
}

// To be called after the records change. A missing model counts as empty, and scrolling to the top
// keeps new records from opening at the old position.
void ListTable::show_rows_or_empty() {
    const bool rows = table_->model() != nullptr && table_->model()->rowCount() > 0;
    stack_->setCurrentIndex(rows ? 0 : 1);
    table_->scrollToTop();
}

bool ListTable::showing_empty() const {
    return stack_->currentIndex() == 1;
}

} // namespace tallyrook::ui::report_widgets
