/*
 * Runs the sale entry screen: a form on the left picks a customer and a product, and the draft
 * invoice on the right collects lines until they are saved as a sale. Key events from the form's
 * entries pass through one event filter, which searches lists held in memory and moves the focus
 * along. The rules for lines, amounts and customers are asked of the core's draft, and the widgets
 * only mirror it, so a change to the draft must be followed by rebuild_table and recompute_total.
 * Completing a sale saves first, then resets the page, and produces the PDF last.
 */
#include "pages/sales_page.h"

#include <exception>
#include <stdexcept>

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "documents/invoice_pdf.h"
#include "shell/dialogs.h"
#include "shell/style.h"
#include "shell/theme.h"
#include "storage/applog.h"
#include "storage/config.h"
#include "storage/currency.h"
#include "storage/text.h"
#include "widgets/form.h"
#include "widgets/row_table.h"
#include "widgets/suggestion_popup.h"
#include "widgets/text_helpers.h"

namespace tallyrook::ui {

namespace {

namespace sales = core::sales;
namespace customers_db = core::customers_db;
namespace sale_draft = core::sale_draft;
using sales_draft::PhoneValidator;

const std::string LOGGER = "ui.sales_page";

// The wraps follow from the form's width: 290 less the outer margin of 2 and the content margins
// of 16 and 12 leaves 260, so a 250 wide error line fits. The product card has a margin of 10 on
// each side, hence 230 for its text. Change them together.
constexpr int FORM_WIDTH = 290;
constexpr int ENTRY_HEIGHT = 32;
constexpr int INFO_WRAP = 230;
constexpr int ERROR_WRAP = 250;
constexpr int CONFIRMATION_MS = 6000;
// A customer with this name is saved with the sale but never looked up or created as a customer
// record.
constexpr const char* WALK_IN = sales::WALK_IN_CUSTOMER;

// Key releases that only move the caret or the focus, or confirm: they never filter a search.
bool is_non_filtering(int key) {
    // Up and Down walk the open list; filtering again on their release would hand the popup its
    // rows anew in the middle of that. Backtab is what Qt reports for Shift+Tab.
    return key == Qt::Key_Down || key == Qt::Key_Up || is_enter(key) || key == Qt::Key_Escape || key == Qt::Key_Tab ||
           key == Qt::Key_Backtab;
}

// Key releases in Customer Name that leave the name as it was.
bool keeps_customer_link(int key) {
    // A key that is not listed counts as an edit, so Backspace, Delete and the V of a paste all
    // drop the link. A harmless key taken for an edit costs little, because complete_sale looks
    // the customer up again by name.
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
        return true;
    default:
        return false;
    }
}

QLabel* field_label(const QString& text, QWidget* parent) {
    return widgets::make_label(text, style::font(widgets::SMALL_SIZE), theme::TEXT_MUTED, parent);
}

} // namespace


SalesPage::SalesPage(QWidget* parent) : Page(parent) {
    setObjectName(QStringLiteral("sales_page"));
    style::set_background(this, theme::color(theme::APP_BG));
    // The column must be the page's layout before build_header runs, since that method adds its
    // bar through layout().
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    build_header();

    auto* body = new QWidget(this);
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(20, 16, 20, 16);
    row->setSpacing(14);
    row->addWidget(build_form_panel(body));
    row->addWidget(build_invoice_panel(body), 1);
    column->addWidget(body, 1);

    // These four fill widgets that both panels create: the loads reset the popups, rebuild_table
    // sets the table and its buttons, and recompute_total reads the delivery entry. They cannot
    // move above the panels.
    load_products();
    load_customers();
    rebuild_table();
    recompute_total();
}

SalesPage::~SalesPage() = default;

void SalesPage::build_header() {
    const widgets::PageHeader header =
        widgets::make_page_header(QStringLiteral("Sales"), QStringLiteral("Create a new invoice"), this);
    clear_all_button_ =
        widgets::make_button(QStringLiteral("Clear All"), 110, 34, widgets::neutral_look(10), header.bar);
    clear_all_button_->setObjectName(QStringLiteral("clear_all"));
    header.buttons->addWidget(clear_all_button_);
    connect(clear_all_button_, &QPushButton::clicked, this, &SalesPage::clear_all);
    layout()->addWidget(header.bar);
}

QWidget* SalesPage::build_form_panel(QWidget* parent) {
    QFrame* panel = widgets::make_panel(QStringLiteral("sales_form_panel"), theme::PANEL, 14, parent);
    panel->setFixedWidth(FORM_WIDTH);
    auto* outer = new QVBoxLayout(panel);
    outer->setContentsMargins(0, 6, 2, 6);

    // In a short window the fields scroll, under the application's visible
    // scrollbar, while Add Item and Clear Form stay in view below them.
    auto* scroll = new QScrollArea(panel);
    // Kept so that eventFilter can scroll the item fields into view when one of them gets the
    // focus.
    form_scroll_ = scroll;
    scroll->setObjectName(QStringLiteral("sales_form_scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll, 1);

    auto* content = new QWidget(scroll);
    auto* form = new QVBoxLayout(content);
    form->setContentsMargins(16, 10, 12, 10);
    form->setSpacing(4);

    const QFont bold = style::font(widgets::LABEL_SIZE, true);
    const QFont small = style::font(widgets::SMALL_SIZE);
    form->addWidget(widgets::make_label(QStringLiteral("New Invoice"), bold, theme::TEXT, content));
    form->addWidget(
        widgets::make_label(QStringLiteral("Customer info then add products"), small, theme::TEXT_MUTED, content));
    form->addSpacing(8);
    form->addWidget(widgets::make_line(content));
    form->addSpacing(8);

    // Returns the label because the ADD ITEM mark is later a scroll target; the other caller
    // ignores it.
    auto section_mark = [&](const QString& text) {
        QLabel* mark = widgets::make_label(text, style::font(9, true), theme::TEXT_MUTED, content);
        form->addWidget(mark);
        form->addSpacing(2);
        return mark;
    };
    // Every entry built here reports its events to the page's eventFilter, which tells them apart
    // by pointer. A new field made with this helper therefore needs its own branch there if Enter
    // or Escape is to do anything in it.
    auto entry = [&](const QString& label, const QString& placeholder, const QString& name) {
        form->addWidget(field_label(label, content));
        QLineEdit* e = widgets::make_entry(placeholder, ENTRY_HEIGHT, content);
        e->setObjectName(name);
        form->addWidget(e);
        form->addSpacing(6);
        e->installEventFilter(this);
        return e;
    };

    section_mark(QStringLiteral("CUSTOMER INFO"));
    customer_search_ = entry(QStringLiteral("Search Customer"), QStringLiteral("Type name or phone to search..."),
                             QStringLiteral("customer_search"));
    customer_name_ = entry(QStringLiteral("Customer Name"), QStringLiteral("Leave blank for Walk-in Customer"),
                           QStringLiteral("customer_name"));
    customer_phone_ = entry(QStringLiteral("Mobile Number"), QStringLiteral("e.g. +880 1700 000000"),
                            QStringLiteral("customer_phone"));
    // A line edit does not take ownership of its validator, so the entry is also made its parent
    // and deletes it.
    customer_phone_->setValidator(new PhoneValidator(customer_phone_));
    customer_address_ =
        entry(QStringLiteral("Address"), QStringLiteral("Optional"), QStringLiteral("customer_address"));
    form->addSpacing(4);
    form->addWidget(widgets::make_line(content));
    form->addSpacing(8);

    add_item_section_ = section_mark(QStringLiteral("ADD ITEM"));
    product_search_ = entry(QStringLiteral("Product *"), QStringLiteral("Type to search products..."),
                            QStringLiteral("product_search"));

    auto* card = widgets::make_panel(QStringLiteral("product_info_card"), theme::APP_BG, 8, content);
    auto* card_layout = new QVBoxLayout(card);
    card_layout->setContentsMargins(10, 8, 10, 8);
    product_info_ = new QLabel(card);
    product_info_->setObjectName(QStringLiteral("product_info"));
    product_info_->setFont(small);
    product_info_->setWordWrap(true);
    product_info_->setMaximumWidth(INFO_WRAP);
    card_layout->addWidget(product_info_);
    form->addWidget(card);
    form->addSpacing(8);
    show_product_info(QStringLiteral("No product selected"), "TEXT_MUTED");

    quantity_ = entry(QStringLiteral("Quantity *"), QStringLiteral("e.g. 5"), QStringLiteral("quantity"));

    error_line_ = widgets::make_label(QString(), small, theme::DANGER, content);
    error_line_->setObjectName(QStringLiteral("error_line"));
    error_line_->setWordWrap(true);
    error_line_->setMaximumWidth(ERROR_WRAP);
    form->addWidget(error_line_);
    form->addStretch(1);
    scroll->setWidget(content);

    auto* actions = new QVBoxLayout;
    actions->setContentsMargins(16, 0, 14, 4);
    actions->setSpacing(6);
    actions->addWidget(widgets::make_line(panel));
    actions->addSpacing(4);
    add_item_button_ = widgets::make_button(
        QStringLiteral("Add Item"), 0, 38,
        widgets::filled_look(theme::color(theme::ACCENT), theme::color(theme::ACCENT_DEEP), 10, true), panel);
    add_item_button_->setObjectName(QStringLiteral("add_item"));
    actions->addWidget(add_item_button_);
    clear_form_button_ = widgets::make_button(QStringLiteral("Clear Form"), 0, 32, widgets::neutral_look(10), panel);
    clear_form_button_->setObjectName(QStringLiteral("clear_form"));
    actions->addWidget(clear_form_button_);
    outer->addLayout(actions);
    // setWidget fills the content with the window colour; the panel shows through instead.
    content->setAutoFillBackground(false);

    product_popup_ = new widgets::SuggestionPopup(product_search_, POPUP_MAX_ROWS, POPUP_ROW_HEIGHT);
    product_popup_->setObjectName(QStringLiteral("product_popup"));
    customer_popup_ = new widgets::SuggestionPopup(customer_search_, POPUP_MAX_ROWS, POPUP_ROW_HEIGHT);
    customer_popup_->setObjectName(QStringLiteral("customer_popup"));
    // The popups filter their entries too; ours were installed first and so
    // see the keys after them: Down and Up reach the popup before us.
    connect(product_popup_, &widgets::SuggestionPopup::accepted, this, &SalesPage::accept_product);
    connect(customer_popup_, &widgets::SuggestionPopup::accepted, this, &SalesPage::accept_customer);

    connect(add_item_button_, &QPushButton::clicked, this, &SalesPage::add_item);
    connect(clear_form_button_, &QPushButton::clicked, this, &SalesPage::clear_product_form);
    return panel;
}

// Builds the right side: a title row with the line count and the confirmation, the table or its
// empty notice, and the bar with charge, total and the two buttons. Texts that depend on the draft
// start empty and are filled by rebuild_table and recompute_total at the end of the constructor.
QWidget* SalesPage::build_invoice_panel(QWidget* parent) {
    QFrame* panel = widgets::make_panel(QStringLiteral("sales_invoice_panel"), theme::PANEL, 14, parent);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);

    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    top->addWidget(widgets::make_label(QStringLiteral("Current Invoice"), style::font(widgets::LABEL_SIZE, true),
                                       theme::TEXT, panel));
    line_count_ = widgets::make_label(QString(), style::font(widgets::SMALL_SIZE), theme::TEXT_MUTED, panel);
    line_count_->setObjectName(QStringLiteral("line_count"));
    top->addWidget(line_count_, 0, Qt::AlignBottom);
    top->addStretch(1);
    confirmation_ = widgets::make_label(QString(), style::font(widgets::SMALL_SIZE, true), theme::SUCCESS, panel);
    confirmation_->setObjectName(QStringLiteral("sale_confirmation"));
    confirmation_->setStyleSheet(QStringLiteral("#sale_confirmation { background-color: %1; border-radius: 6px;"
                                                " padding: 3px 10px; }")
                                     .arg(theme::color(theme::SUCCESS_BG).name()));
    confirmation_->hide();
    top->addWidget(confirmation_);
    // One single-shot timer serves all confirmations: starting it again restarts the count, so a
    // newer message gets its full 6000 ms instead of vanishing with the older one.
    confirmation_timer_ = new QTimer(this);
    confirmation_timer_->setSingleShot(true);
    confirmation_timer_->setInterval(CONFIRMATION_MS);
    connect(confirmation_timer_, &QTimer::timeout, confirmation_, &QLabel::hide);
    column->addLayout(top);

    widgets::TableLook look = widgets::default_look();
    look.hover = false;
    look.accent_strip = false;
    // The model comes first because both the header bar and the table take their columns from it,
    // which keeps the headings and the cells on the same widths.
    model_ = sales_draft::make_draft_model(this);
    auto* header = new widgets::HeaderBar(model_->view_columns(), look, panel);
    column->addWidget(header);

    // Holds the empty notice and the table as two pages of which one shows; rebuild_table chooses
    // by the number of lines.
    lines_stack_ = new QStackedWidget(panel);
    empty_label_ =
        widgets::make_label(QStringLiteral("No items added yet.\nSearch for a product on the left to get started."),
                            style::font(widgets::LABEL_SIZE), theme::TEXT_MUTED, lines_stack_);
    empty_label_->setObjectName(QStringLiteral("empty_invoice"));
    empty_label_->setAlignment(Qt::AlignCenter);
    lines_stack_->addWidget(empty_label_);
    table_ = new widgets::RowTableView(model_->view_columns(), look, lines_stack_);
    header->follow(table_);
    table_->setObjectName(QStringLiteral("invoice_table"));
    table_->setModel(model_);
    lines_stack_->addWidget(table_);
    column->addWidget(lines_stack_, 1);
    // Table rows and draft lines share their order, so the clicked row is the index that
    // remove_selected passes to the draft. It holds only until the next rebuild_table, which
    // forgets it.
    connect(table_, &widgets::RowTableView::row_clicked, this, [this](int row) {
        selected_line_ = row;
        remove_button_->setEnabled(true);
    });

    QFrame* bar = widgets::make_panel(QStringLiteral("sales_bottom_bar"), theme::APP_BG, 10, panel);
    auto* bar_row = new QHBoxLayout(bar);
    bar_row->setContentsMargins(14, 10, 14, 10);
    bar_row->setSpacing(10);
    auto* figures = new QVBoxLayout;
    figures->setSpacing(6);
    auto* delivery_row = new QHBoxLayout;
    delivery_row->setSpacing(8);
    delivery_row->addWidget(field_label(QStringLiteral("Delivery Charge:"), bar));
    delivery_ = widgets::make_entry(QStringLiteral("0"), 28, bar);
    delivery_->setObjectName(QStringLiteral("delivery_charge"));
    delivery_->setFixedWidth(90);
    delivery_row->addWidget(delivery_);
    delivery_row->addStretch(1);
    figures->addLayout(delivery_row);
    auto* total_row = new QHBoxLayout;
    total_row->setSpacing(8);
    total_row->addWidget(
        widgets::make_label(QStringLiteral("Total:"), style::font(widgets::LABEL_SIZE, true), theme::TEXT_MUTED, bar));
    total_ = widgets::make_label(QString(), style::font(18, true), theme::SUCCESS, bar);
    total_->setObjectName(QStringLiteral("total"));
    total_row->addWidget(total_);
    total_row->addStretch(1);
    figures->addLayout(total_row);
    bar_row->addLayout(figures, 1);

    remove_button_ = widgets::make_button(
        QStringLiteral("Remove Selected"), 150, 36,
        widgets::filled_look(theme::color(theme::DANGER), theme::color(theme::RED_HOVER), 8), bar);
    remove_button_->setObjectName(QStringLiteral("remove_selected"));
    // Enabled by a click on a row and disabled again by each rebuild, so the button is live only
    // while a line is selected.
    remove_button_->setEnabled(false);
    bar_row->addWidget(remove_button_);
    complete_button_ = widgets::make_button(
        QStringLiteral("Complete Sale"), 150, 36,
        widgets::filled_look(theme::color(theme::EMERALD), theme::color(theme::EMERALD_HOVER), 8, true), bar);
    complete_button_->setObjectName(QStringLiteral("complete_sale"));
    complete_button_->setEnabled(false);
    bar_row->addWidget(complete_button_);
    column->addWidget(bar);

    // Unlike the phone entry, which refuses a bad edit, this one accepts the text and replaces it
    // with the cleaned form. The early return leaves the total to the nested signal, so it is not
    // computed from the uncleaned text.
    connect(delivery_, &QLineEdit::textChanged, this, [this](const QString& text) {
        const QString clean = qs(sale_draft::sanitize_amount(text.toStdString()));
        if (clean != text) {
            // Emits textChanged again with the clean text, which recomputes the total.
            delivery_->setText(clean);
            return;
        }
        recompute_total();
    });
    connect(remove_button_, &QPushButton::clicked, this, &SalesPage::remove_selected);
    connect(complete_button_, &QPushButton::clicked, this, &SalesPage::complete_sale);
    return panel;
}

DiscardQuestion SalesPage::discard_question() const {
    return {QStringLiteral("Unfinished Sale"),
            QStringLiteral("You have an unfinished sale.\n\nLeaving this page will discard:\n"
                           "  \u2022  Customer information\n  \u2022  Invoice items\n  \u2022  Total amount"),
            QStringLiteral("Discard Draft"), QStringLiteral("Stay on Sales")};
}

// A draft line or a non-blank name, phone or address counts as unfinished work. A picked customer
// counts as well, because picking fills those fields; a search text, a quantity not yet added or a
// delivery charge alone does not.
bool SalesPage::has_unsaved_changes() const {
    if (!draft_.empty()) {
        return true;
    }
    try {
        for (const QLineEdit* e : {customer_name_, customer_phone_, customer_address_}) {
            // Trimmed, so that a field holding only spaces does not bring up the question.
            if (e != nullptr && !e->text().trimmed().isEmpty()) {
                return true;
            }
        }
    } catch (...) {
        // The answer then rests on the draft lines alone.
    }
    return false;
}

// Reads the sellable products again and folds each name once, so a keystroke only has to search
// ready keys. product_keys_[i] belongs to products_[i]; both must be rebuilt together. Runs at the
// start and after every attempt to save a sale, when the stock counts may have moved.
void SalesPage::load_products() {
    products_ = sales::db_search_products();
    product_keys_.clear();
    product_keys_.reserve(products_.size());
    for (const sales::SellableProduct& p : products_) {
        product_keys_.push_back(core::text::fold(p.product_name));
    }
    // The popup's rows point into the old list.
    product_matches_.clear();
    product_popup_->show_rows(0, {});
}

// The customer counterpart of load_products, with customer_keys_ parallel to customers_. It runs
// again after a completed sale, because that sale may have added a customer.
void SalesPage::load_customers() {
    customers_ = customers_db::db_get_customers_for_search();
    customer_keys_.clear();
    customer_keys_.reserve(customers_.size());
    for (const customers_db::CustomerSearchEntry& c : customers_) {
        customer_keys_.push_back(core::text::fold(c.name));
    }
    customer_matches_.clear();
    customer_popup_->show_rows(0, {});
}

// Searches run on key release and commands on key press: at the release the entry's text already
// contains the typed character, while at the press it does not yet. Returning true swallows the
// key; returning false lets the entry handle it as usual. Enter leads through the form from name
// to phone, address, product search and quantity.
bool SalesPage::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::FocusIn && (watched == product_search_ || watched == quantity_)) {
        // Adding an item wants the product, its stock and the quantity in
        // view together, in a window too short for the whole form.
        form_scroll_->ensureWidgetVisible(quantity_, 0, 12);
        // The order matters in a very short window: when both do not fit, the later call wins and
        // the section's heading stays in view. The focus event itself is not consumed and goes on
        // to the base class below.
        form_scroll_->ensureWidgetVisible(add_item_section_, 0, 0);
    }
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease) {
        return Page::eventFilter(watched, event);
    }
    const int key = static_cast<QKeyEvent*>(event)->key();

    if (type == QEvent::KeyRelease) {
        // The last condition keeps the list closed while the text is still the accepted product's
        // name.
        if (watched == product_search_ && !is_non_filtering(key) && !shows_chosen_product()) {
            filter_products();
        } else if (watched == customer_search_ && !is_non_filtering(key)) {
            filter_customers();
        } else if (watched == customer_name_ && !keeps_customer_link(key)) {
            // A changed name is resolved afresh when the sale is completed.
            selected_customer_id_.reset();
        }
        // Releases are never swallowed, whatever they triggered.
        return false;
    }

    const bool enter = is_enter(key);
    const bool escape = key == Qt::Key_Escape;
    if (!enter && !escape) {
        return false;
    }
    // Both search fields share this branch. Enter accepts the highlighted row if the list is open
    // and otherwise does nothing. Escape works in two steps: with the list open it only closes it,
    // and pressed again it clears the product form or the customer.
    if (watched == product_search_ || watched == customer_search_) {
        const bool products = watched == product_search_;
        widgets::SuggestionPopup* popup = products ? product_popup_ : customer_popup_;
        if (enter) {
            if (popup->is_shown()) {
                popup->accept_current();
            }
        } else if (popup->is_shown()) {
            popup->hide_popup();
        } else if (products) {
            clear_product_form();
        } else {
            customer_search_->clear();
            clear_customer();
        }
        return true;
    }
    // From here down to the address, Enter moves to the next field, and Escape is swallowed
    // without effect so that it cannot clear typed customer details.
    if (watched == customer_name_) {
        if (enter) {
            customer_phone_->setFocus();
        }
        return true;
    }
    if (watched == customer_phone_) {
        if (enter) {
            customer_address_->setFocus();
        }
        return true;
    }
    if (watched == customer_address_) {
        if (enter) {
            product_search_->setFocus();
        }
        return true;
    }
    if (watched == quantity_) {
        // A successful add_item ends with the focus back in the product search, so a run of items
        // can be entered from the keyboard alone.
        enter ? add_item() : clear_product_form();
        return true;
    }
    return false;
}

// Finds the typed text anywhere in a product name, with both sides folded the same way.
// product_matches_ maps popup rows to products: with matches {2, 5}, popup row 1 is products_[5].
void SalesPage::filter_products() {
    const std::string needle = core::text::fold(product_search_->text().trimmed().toStdString());
    product_matches_.clear();
    // An empty needle is found in every string, so without this return a cleared field would list
    // all products.
    if (needle.empty()) {
        product_popup_->show_rows(0, {});
        return;
    }
    for (std::size_t i = 0; i < product_keys_.size(); ++i) {
        if (product_keys_[i].find(needle) != std::string::npos) {
            product_matches_.push_back(static_cast<int>(i));
        }
    }
    // Row texts are made only for the rows the list paints.
    // A long name gives way in the row; the stock beside it stays whole.
    const auto match = [this](int row) -> const sales::SellableProduct* {
        // The popup asks for row texts later, when it paints, and by then the matches may have
        // shrunk; a row past the end gives an empty text instead of a read out of bounds.
        if (row < 0 || static_cast<std::size_t>(row) >= product_matches_.size()) {
            return nullptr;
        }
        return &products_[static_cast<std::size_t>(product_matches_[row])];
    };
    product_popup_->show_rows(
        static_cast<int>(product_matches_.size()),
        [match](int row) {
            const sales::SellableProduct* p = match(row);
            return p ? QStringLiteral("  ") + qs(p->product_name) : QString();
        },
        [match](int row) {
            const sales::SellableProduct* p = match(row);
            return p ? QStringLiteral("  (Stock: %1)").arg(p->quantity) : QString();
        });
}

// Matches the folded name or the phone as stored. Since the phone is not normalised, spacing
// counts: "1700" finds "+880 1700 000000", but "170000" does not.
void SalesPage::filter_customers() {
    // Every filtering keystroke starts from nobody, so the customer fields
    // always belong to a customer just picked or to nobody.
    clear_customer();
    const QString trimmed = customer_search_->text().trimmed();
    customer_matches_.clear();
    // Tested before searching because an empty needle would match every customer.
    if (trimmed.isEmpty()) {
        customer_popup_->show_rows(0, {});
        return;
    }
    const std::string needle = core::text::fold(trimmed.toStdString());
    for (std::size_t i = 0; i < customers_.size(); ++i) {
        const customers_db::CustomerSearchEntry& c = customers_[i];
        if (customer_keys_[i].find(needle) != std::string::npos ||
            (c.phone && c.phone->find(needle) != std::string::npos)) {
            customer_matches_.push_back(static_cast<int>(i));
        }
    }
    customer_popup_->show_rows(static_cast<int>(customer_matches_.size()), [this](int row) {
        if (row < 0 || static_cast<std::size_t>(row) >= customer_matches_.size()) {
            return QString();
        }
        const customers_db::CustomerSearchEntry& c = customers_[static_cast<std::size_t>(customer_matches_[row])];
        QString text = QStringLiteral("  ") + qs(c.name) + QStringLiteral("  ") + qs(c.phone.value_or(""));
        // Removes the gap left by a missing phone: "  Ann  " becomes "  Ann", with the leading
        // indent kept. The empty test stops the loop if nothing but blanks was there.
        while (!text.isEmpty() && text.back().isSpace()) {
            text.chop(1);
        }
        return text;
    });
}

bool SalesPage::shows_chosen_product() const {
    // A key released after a product was accepted (typing fast, the letter
    // before Enter) must not bring the list back over the card: the text is
    // still the accepted name, so there is nothing new to look for.
    return selected_product_ && product_search_->text() == qs(selected_product_->product_name);
}

// Turns a popup row into the chosen product. Setting the search text from code releases no key, so
// it does not start a new search, and the focus moves to the quantity as the next thing to type.
void SalesPage::accept_product(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= product_matches_.size()) {
        return;
    }
    // A copy, so the choice does not depend on products_, which load_products replaces.
    const sales::SellableProduct product = products_[static_cast<std::size_t>(product_matches_[row])];
    product_search_->setText(qs(product.product_name));
    product_popup_->hide_popup();
    choose_product(product);
    quantity_->setFocus();
}

// Fills the customer fields from the picked entry and keeps its id for the sale. The id survives
// the setText calls because only a key release in Customer Name drops it.
void SalesPage::accept_customer(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= customer_matches_.size()) {
        return;
    }
    const customers_db::CustomerSearchEntry customer = customers_[static_cast<std::size_t>(customer_matches_[row])];
    customer_search_->setText(qs(customer.name));
    customer_popup_->hide_popup();
    selected_customer_id_ = customer.id;
    customer_name_->setText(qs(customer.name));
    // A missing phone or address empties its field, so nothing from an earlier customer is left
    // beside the new name.
    customer_phone_->setText(qs(customer.phone.value_or("")));
    customer_address_->setText(qs(customer.address.value_or("")));
}

// Remembers the product for add_item and shows its stock hint. The hint is given what the draft
// reports as available for the product, not just the quantity in the product list.
void SalesPage::choose_product(const sales::SellableProduct& product) {
    selected_product_ = product;
    const sale_draft::StockHint hint = sale_draft::stock_hint(product, draft_.available(product));
    const char* colour = hint.level == sale_draft::StockLevel::none  ? "DANGER"
                         : hint.level == sale_draft::StockLevel::low ? "WARNING_DEEP"
                                                                    : "SUCCESS";
    show_product_info(qs(hint.text), colour);
    set_error(QString());
}

void SalesPage::show_product_info(const QString& text, const char* palette_name) {
    product_info_->setText(text);
    // The palette name is stored on the label beside the colour it stands for, so the state can be
    // read back without comparing colours. It must be a name that theme::color can look up.
    product_info_->setProperty("palette_name", QString::fromLatin1(palette_name));
    style::set_text_color(product_info_, theme::color(palette_name));
}

// An empty message clears the line. The focus moves only if a widget is given, so clearing an
// error does not pull the user out of a field.
void SalesPage::set_error(const QString& message, QWidget* focus) {
    error_line_->setText(message);
    if (focus != nullptr) {
        focus->setFocus();
    }
}

// Resets only the item half of the form; the customer, the draft lines and the delivery charge
// stay. The matches and the popup's rows go together, since the rows are looked up through the
// matches.
void SalesPage::clear_product_form() {
    selected_product_.reset();
    product_search_->clear();
    product_matches_.clear();
    product_popup_->show_rows(0, {});
    quantity_->clear();
    show_product_info(QStringLiteral("No product selected"), "TEXT_MUTED");
    set_error(QString());
    product_search_->setFocus();
}

// Leaves the search text alone on purpose: filter_customers calls this on every keystroke, and
// clearing the search field here would wipe what is being typed. Callers that want it empty clear
// it themselves.
void SalesPage::clear_customer() {
    selected_customer_id_.reset();
    customer_name_->clear();
    customer_phone_->clear();
    customer_address_->clear();
}

// Hands the chosen product, which may be absent, and the raw quantity text to the draft, which
// either takes the line or returns a refusal. After a refusal the form keeps its contents, with
// the focus on the field to correct.
void SalesPage::add_item() {
    const std::optional<sale_draft::DraftError> refused =
        draft_.add(selected_product_, quantity_->text().toStdString());
    if (refused) {
        set_error(qs(refused->message),
                  refused->field == sale_draft::DraftField::product ? product_search_ : quantity_);
        return;
    }
    set_error(QString());
    clear_product_form();
    rebuild_table();
    recompute_total();
}

void SalesPage::remove_selected() {
    // The negative test must precede the cast, which would turn -1 into a huge index. The draft's
    // own false answer covers an index it has no line for.
    if (!selected_line_ || *selected_line_ < 0 || !draft_.remove(static_cast<std::size_t>(*selected_line_))) {
        return;
    }
    rebuild_table();
    recompute_total();
}

// Brings everything that depends on the draft's lines into step, apart from the total: the rows,
// the count, the visible page and both buttons. Call it after every change to the draft.
void SalesPage::rebuild_table() {
    // The rows are painted from the model on demand, so the table is complete
    // as soon as the model is reset: no batched build, no loading cover.
    model_->set_records(draft_.lines());
    // Cleared in the view and in selected_line_ alike, because the old row number may now belong
    // to another line.
    table_->select_row(std::nullopt);
    selected_line_.reset();
    remove_button_->setEnabled(false);
    const std::size_t n = draft_.size();
    // Gives "1 item", but "0 items" and "3 items".
    line_count_->setText(QStringLiteral("%1 item%2").arg(n).arg(n == 1 ? QString() : QStringLiteral("s")));
    if (n == 0) {
        lines_stack_->setCurrentWidget(empty_label_);
        complete_button_->setEnabled(false);
        return;
    }
    lines_stack_->setCurrentWidget(table_);
    complete_button_->setEnabled(true);
}

double SalesPage::delivery_charge() const {
    return sale_draft::delivery_charge(delivery_->text().toStdString());
}

// Lines and delivery charge both enter the total, so this follows a change to either. Edits of the
// charge arrive through its textChanged handler, and changes to the draft need a call of their
// own.
void SalesPage::recompute_total() {
    total_->setText(price(draft_.total(delivery_charge())));
}

// Passes the three fields to the core's check and returns the customer it accepted, or nothing
// once the refusal has been shown. The caller must use the returned values rather than the fields,
// since the check decides what name, phone and address are saved.
std::optional<sale_draft::SaleCustomer> SalesPage::validate_customer() {
    auto [customer, refused] = sale_draft::validate_customer(
        customer_name_->text().toStdString(), customer_phone_->text().toStdString(),
        customer_address_->text().toStdString());
    if (!refused) {
        return customer;
    }
    QLineEdit* field = refused->field == sale_draft::CustomerField::name    ? customer_name_
                       : refused->field == sale_draft::CustomerField::phone ? customer_phone_
                                                                             : customer_address_;
    // The refusal's title decides how it is shown: an empty one means the error line, a filled one
    // a dialog under that title.
    if (refused->title.empty()) {
        set_error(qs(refused->message), field);
    } else {
        // The mobile-number errors are dialogs; the others go to the error line.
        dialogs::show_error(qs(refused->title), qs(refused->message), this);
        // Set after the dialog has returned, so the cursor ends up in the field that needs
        // correcting.
        field->setFocus();
    }
    return std::nullopt;
}

// Checks, asks, saves, resets and only then shows the invoice. Until the save has succeeded
// nothing in the draft or the form is cleared, so a refusal, a "No" or a failed save leaves the
// sale as it was entered.
void SalesPage::complete_sale() {
    if (draft_.empty()) {
        dialogs::show_warning(qs(sale_draft::EMPTY_INVOICE_TITLE), qs(sale_draft::EMPTY_INVOICE), this);
        return;
    }
    const std::optional<sale_draft::SaleCustomer> customer = validate_customer();
    if (!customer) {
        return;
    }
    // Both figures are taken once, so the question, the saved sale and the confirmation all name
    // the same amounts.
    const double charge = delivery_charge();
    const double total = draft_.total(charge);
    const QString question = qs(sale_draft::confirmation_text(customer->name, draft_.size(), charge, total));
    if (!dialogs::ask_yes_no(QStringLiteral("Complete Sale"), question, this)) {
        return;
    }

    // A picked customer keeps its link unless the name was edited since. Otherwise the record is
    // found or created by the entered details, and only after the user has said yes, so a declined
    // sale adds no customer.
    std::optional<long long> customer_id = selected_customer_id_;
    if (!customer_id && customer->name != WALK_IN) {
        // Absent on a database failure: the sale then goes ahead without a link.
        customer_id = customers_db::db_find_or_create_customer(customer->name, customer->phone, customer->address);
    }
    const sales::SaleResult result = sales::db_complete_sale(draft_.lines(), total, customer->name, customer->phone,
                                                             customer->address, customer_id, charge);
    // The first member is the new invoice's id and is absent on failure; the second may then hold
    // the reason. The products are loaded again before the message, so the next search shows
    // current stock.
    if (!result.first) {
        load_products();
        dialogs::show_error(qs(sale_draft::SALE_FAILED_TITLE),
                            qs(result.second.value_or(sale_draft::SALE_FAILED)), this);
        return;
    }

    // Read before the draft is cleared, as the message shown if the PDF fails still needs the
    // number of lines.
    const std::size_t count = draft_.size();
    draft_.clear();
    selected_line_.reset();
    clear_product_form();
    clear_customer();
    customer_search_->clear();
    customer_matches_.clear();
    customer_popup_->show_rows(0, {});
    delivery_->clear();
    rebuild_table();
    recompute_total();
    // Loaded after the save, so the lists reflect the stock after this sale and a customer it may
    // have created.
    load_products();
    load_customers();
    // Comes last because it may open a viewer or a dialog; by then the page is ready for the next
    // sale.
    show_invoice_after_sale(*result.first, count, total);
}

// Replaces the message on show and restarts its time.
void SalesPage::show_confirmation(const std::string& invoice_number, double total) {
    confirmation_->setText(qs(sale_draft::completed_text(invoice_number, total)));
    confirmation_->show();
    confirmation_timer_->start();
}

// Takes the count and total as arguments because the draft is already empty here. The sale is
// saved before this runs, so nothing in it may be reported as a failed sale.
void SalesPage::show_invoice_after_sale(long long invoice_id, std::size_t line_count, double total) {
    // Shown whatever happens to the PDF: without a viewer the form's reset
    // would otherwise be the only sign that the sale went through.
    show_confirmation("invoice #" + std::to_string(invoice_id), total);
    try {
        const std::optional<core::records::InvoicePreview> preview = sales::db_get_invoice_for_preview(invoice_id);
        // Thrown so that an unreadable invoice takes the same path as a failed PDF: a log entry
        // and the plain notice below.
        if (!preview) {
            throw std::runtime_error("invoice " + std::to_string(invoice_id) + " could not be read back");
        }
        // Replaces the provisional text built from the id, such as "invoice #12", when the invoice
        // has a number of its own.
        if (preview->invoice.invoice_number) {
            show_confirmation(*preview->invoice.invoice_number, total);
        }
        const std::filesystem::path file = core::invoice_pdf::generate_temp_invoice_pdf(
            preview->invoice, preview->lines, core::config::get_company_info());
        // A missing viewer is only logged, since the confirmation already tells the user that the
        // sale went through; the temporary file is scheduled for cleanup either way.
        if (!core::invoice_pdf::open_pdf_in_viewer(file)) {
            core::applog::warning(LOGGER, "[Sales] No PDF viewer could be started for " + file.string());
        }
        core::invoice_pdf::schedule_temp_cleanup(file);
    } catch (const std::exception& exc) {
        core::applog::error(LOGGER, std::string("[Sales] Auto-PDF failed: ") + exc.what());
        // Information rather than an error, because only the document failed and the sale stands.
        dialogs::show_info(QStringLiteral("Sale Complete"), qs(sale_draft::saved_text(line_count, total)), this);
    }
}

// Drops the draft after a question, which is asked only when there are lines to lose. The resets
// resemble those after a sale, but the lists are not loaded again, as nothing was saved.
void SalesPage::clear_all() {
    if (draft_.empty()) {
        return;
    }
    if (!dialogs::ask_yes_no(QStringLiteral("Clear Invoice"),
                             QStringLiteral("Remove all items from the current invoice?\n\nThis cannot be undone."),
                             this)) {
        return;
    }
    // The draft is emptied before the two refreshes at the end, which read the lines and the total
    // from it.
    draft_.clear();
    selected_line_.reset();
    clear_product_form();
    clear_customer();
    rebuild_table();
    recompute_total();
}

} // namespace tallyrook::ui
