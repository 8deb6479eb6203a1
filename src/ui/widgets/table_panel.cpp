/*
 * Builds a list panel from an options struct: an optional title row, an optional search row, a
 * header bar and a stack that holds the table and the empty state. The rows appear in the order
 * the constructor adds them. Key releases in the search entry restart a one-shot timer, and its
 * timeout emits search_changed with the text present by then. show_rows_or picks the stack page
 * from the model's row count at the time of the call, so it has to follow each refill. Setters for
 * a title or search row that was not built do nothing.
 */
#include "widgets/table_panel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "shell/icons.h"
#include "shell/style.h"
#include "widgets/form.h"
#include "widgets/text_helpers.h"

namespace tallyrook::ui::widgets {

TablePanel::TablePanel(std::vector<Column> columns, TablePanelOptions options, QWidget* parent) : QFrame(parent) {
    // The name is set first because the frame style below is built from objectName().
    setObjectName(options.panel_name);
    if (options.framed) {
        setStyleSheet(style::frame_style(objectName(), theme::color(theme::PANEL), options.radius));
    }
    // Must exist before the build functions run: they add their rows to layout(), cast to this
    // type.
    auto* column = new QVBoxLayout(this);
    // An unframed panel ignores the margins and spacing in the options.
    column->setContentsMargins(options.framed ? options.margins : QMargins());
    column->setSpacing(options.framed ? options.spacing : 0);

    if (options.title) {
        build_title_row(options);
    }
    if (options.search_placeholder) {
        build_search_row(options);
        // Created together with the search entry, so a check of search_ for null covers the timer
        // as well.
        search_timer_ = new QTimer(this);
        search_timer_->setSingleShot(true);
        search_timer_->setInterval(options.search_delay_ms);
        connect(search_timer_, &QTimer::timeout, this, [this] { Q_EMIT search_changed(search_term()); });
    }

    // The header takes the columns before they are moved into the table below; swapping the two
    // would leave it with none.
    header_ = new HeaderBar(columns, options.look, this, options.header_height, options.header_font,
                            options.header_text, theme::TABLE_HDR, options.header_radius);
    column->addWidget(header_);

    stack_ = new QStackedWidget(this);
    table_ = new RowTableView(std::move(columns), options.look, stack_);
    table_->setObjectName(options.table_name);
    header_->follow(table_);
    // The first widget added becomes the stack's current page, so the table shows until
    // show_rows_or decides otherwise.
    stack_->addWidget(table_);
    build_empty_state(options.empty_icon, options.empty_icon_color);
    column->addWidget(stack_, 1);

    connect(table_, &RowTableView::row_clicked, this, &TablePanel::row_clicked);
    connect(table_, &RowTableView::action_clicked, this, &TablePanel::action_clicked);
}

void TablePanel::build_title_row(const TablePanelOptions& options) {
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    title_ = make_label(*options.title, style::font(LABEL_SIZE, true), theme::TEXT, this);
    title_->setObjectName(QStringLiteral("table_title"));
    count_ = make_label(options.initial_count, style::font(SMALL_SIZE), theme::TEXT_MUTED, this);
    count_->setObjectName(QStringLiteral("count_label"));
    // In the narrowest window the count gives way before the buttons do.
    count_->setMinimumWidth(1);
    top->addWidget(title_);
    top->addSpacing(4);
    top->addWidget(count_);
    // The stretch takes the free width and pushes the page's buttons to the right end.
    top->addStretch(1);
    buttons_ = new QHBoxLayout;
    buttons_->setSpacing(8);
    top->addLayout(buttons_);
    static_cast<QVBoxLayout*>(layout())->addLayout(top);
}

void TablePanel::build_search_row(const TablePanelOptions& options) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    search_ = make_entry(*options.search_placeholder, 32, this, 8);
    search_->setObjectName(QStringLiteral("search_entry"));
    search_->installEventFilter(this);
    auto* clear = make_button(QStringLiteral("Clear"), 56, 32, neutral_look(8), this);
    clear->setObjectName(QStringLiteral("clear_search_button"));
    connect(clear, &QPushButton::clicked, this, &TablePanel::clear_search);
    row->addWidget(search_, 1);
    row->addWidget(clear);
    static_cast<QVBoxLayout*>(layout())->addLayout(row);
}

void TablePanel::build_empty_state(const char* icon_name, const theme::Pair& color) {
    empty_ = new QWidget(stack_);
    empty_->setObjectName(QStringLiteral("empty_state"));
    auto* column = new QVBoxLayout(empty_);
    column->setContentsMargins(0, 48, 0, 0);
    column->setSpacing(6);
    auto* icon = new QLabel(empty_);
    icon->setObjectName(QStringLiteral("empty_icon"));
    icon->setPixmap(icons::load(icon_name, 34, color)->pixmap());
    // Both texts stay empty until show_rows_or finds no rows.
    empty_title_ = make_label(QString(), style::font(LABEL_SIZE, true), theme::TEXT, empty_);
    empty_title_->setObjectName(QStringLiteral("empty_title"));
    empty_subtitle_ = make_label(QString(), style::font(SMALL_SIZE), theme::TEXT_MUTED, empty_);
    empty_subtitle_->setObjectName(QStringLiteral("empty_subtitle"));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addSpacing(4);
    column->addWidget(empty_title_, 0, Qt::AlignHCenter);
    column->addWidget(empty_subtitle_, 0, Qt::AlignHCenter);
    column->addStretch(1);
    stack_->addWidget(empty_);
}

void TablePanel::set_model(QAbstractItemModel* model) {
    // Does not choose between table and empty state; that waits for show_rows_or.
    table_->setModel(model);
}

void TablePanel::set_title(const QString& title) {
    if (title_ != nullptr) {
        title_->setText(title);
    }
}

void TablePanel::set_count(long long count, const QString& singular, const QString& plural) {
    if (count_ != nullptr) {
        count_->setText(count_text(count, singular, plural));
    }
}

QString TablePanel::search_term() const {
    return search_ != nullptr ? search_->text() : QString();
}

void TablePanel::set_search_term(const QString& term) {
    if (search_ == nullptr) {
        return;
    }
    // Setting text from code causes no key release, so stopping the timer is enough to keep the
    // term unreported.
    search_timer_->stop();
    search_->setText(term);
}

bool TablePanel::search_pending() const {
    return search_timer_ != nullptr && search_timer_->isActive();
}

// Connected only to the Clear button, which exists only with the search row, so the entry needs no
// null check. Stopping the timer prevents a second report after the one sent here.
void TablePanel::clear_search() {
    search_timer_->stop();
    search_->clear();
    Q_EMIT search_changed(QString());
}

bool TablePanel::eventFilter(QObject* watched, QEvent* event) {
    // Every key counts, editing keys included: the report comes once typing pauses.
    if (watched == search_ && event->type() == QEvent::KeyRelease) {
        // start() on a running timer begins the delay anew: keys released at 0, 100 and 200 ms
        // with a delay of 250 give one report, at 450 ms. The event is passed on, so the entry
        // still handles the key.
        search_timer_->start();
    }
    return QFrame::eventFilter(watched, event);
}

void TablePanel::show_rows_or(const EmptyState& empty) {
    table_->select_row(std::nullopt);
    // New contents start at the top left: a view kept scrolled sideways would
    // show prices with no name beside them.
    table_->scrollToTop();
    table_->horizontalScrollBar()->setValue(0);
    // A table without a model counts as empty.
    const bool has_rows = table_->model() != nullptr && table_->model()->rowCount() > 0;
    if (has_rows) {
        stack_->setCurrentWidget(table_);
        return;
    }
    empty_title_->setText(empty.title);
    empty_subtitle_->setText(empty.subtitle);
    stack_->setCurrentWidget(empty_);
}

bool TablePanel::showing_empty() const {
    return stack_->currentWidget() == empty_;
}

void TablePanel::select_and_scroll(int row) {
    table_->select_row(row);
    // With the table as context, the call is dropped if the table is destroyed during the delay.
    // The row number is fixed now, so after a refill in between it refers to the new rows.
    QTimer::singleShot(SCROLL_DELAY_MS, table_, [table = table_, row] { table->scroll_to_fraction_of(row); });
}

} // namespace tallyrook::ui::widgets
