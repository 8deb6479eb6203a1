/*
 * Shows one invoice in a panel, or a hint when none is selected. Both views are built from nothing
 * inside body_: show_placeholder and show_invoice first call clear, which discards the old body
 * and puts an empty one in its place. show_invoice then installs a vertical layout on it, and
 * add_banner, add_card and add_items append to that layout, so the order of the calls is the order
 * on screen. The button and table pointers belong to the current body and are null where it has no
 * such widget.
 */
#include "pages/invoice_details.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/icons.h"
#include "shell/style.h"
#include "shell/theme.h"
#include "storage/text.h"
#include "storage/time_utils.h"
#include "widgets/form.h"
#include "widgets/record_model.h"
#include "widgets/row_table.h"
#include "widgets/text_helpers.h"

namespace tallyrook::ui {

namespace {

using core::invoice_queries::InvoiceListEntry;
using core::records::InvoiceLine;

constexpr std::size_t PRODUCT_CHARS = 30;
constexpr int LABEL_WIDTH = 130;
// The wrap limits are maximum label widths in pixels: longer text, such as an address or a void
// reason, continues on the next line instead of widening the panel. PRODUCT_CHARS is a text
// length, not a width.
constexpr int VALUE_WRAP = 500;
constexpr int BANNER_WRAP = 520;

// The item table's model: the lines of one invoice, a handful of rows.
class ItemModel : public widgets::RecordModel<InvoiceLine> {
public:
    explicit ItemModel(QObject* parent) : RecordModel(item_columns(), parent) {}

    // Static because the constructor calls it to feed the base class, before the object itself
    // exists.
    static widgets::RecordColumns<InvoiceLine> item_columns() {
        using L = InvoiceLine;
        // As in the history table, the first function gives the text shown and the second the
        // plain value. A line without a product name reads "Unknown" but has an empty string as
        // its value; a long name is shortened only in the text.
        return {
            {QStringLiteral("Product"), 160,
             [](const L& l) { return l.product_name ? qs(core::text::truncate(*l.product_name, PRODUCT_CHARS))
                                                    : QStringLiteral("Unknown"); },
             [](const L& l) { return QVariant(qs(l.product_name.value_or(""))); }},
            {QStringLiteral("Qty"), 46, [](const L& l) { return QString::number(l.quantity); },
             [](const L& l) { return QVariant(l.quantity); }},
            {QStringLiteral("Unit Price"), 92, [](const L& l) { return price(l.unit_price); },
             [](const L& l) { return QVariant(l.unit_price); }},
            {QStringLiteral("Subtotal"), 92, [](const L& l) { return price(l.subtotal); },
             [](const L& l) { return QVariant(l.subtotal); }},
        };
    }
};

QLabel* label(const QString& text, int size, bool bold, const theme::Pair& colour, QWidget* parent) {
    return widgets::make_label(text, style::font(size, bold), colour, parent);
}

// A missing value and an empty one look the same to the reader: both give "-".
QString or_dash(const std::optional<std::string>& value) {
    return value && !value->empty() ? qs(*value) : QStringLiteral("-");
}

} // namespace

InvoiceDetailsPanel::InvoiceDetailsPanel(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("details_panel"));
    setStyleSheet(style::frame_style(objectName(), theme::color(theme::PANEL), 14));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(18, 16, 18, 16);
    column_->setSpacing(0);
    // Needs column_, since clear adds the new body to it. From here on body_ is never null.
    show_placeholder();
}

// Run before each view is built. The pointers are reset first, so none is left pointing into a
// body that is about to be deleted; the view built next sets those it needs.
void InvoiceDetailsPanel::clear() {
    print_ = save_ = void_ = customer_ = nullptr;
    items_ = nullptr;
    if (body_ != nullptr) {
        // A button of the old body may still be in its click (Void reloads
        // the details): it goes once that is over, out of the panel already.
        body_->hide();
        // Without a parent the old body also leaves column_, so the new one added below is the
        // only body in the panel.
        body_->setParent(nullptr);
        body_->deleteLater();
    }
    body_ = new QWidget(this);
    body_->setObjectName(QStringLiteral("details_body"));
    column_->addWidget(body_);
}

// The stretches above and below share the spare height equally and keep the icon and texts in the
// middle of the panel.
void InvoiceDetailsPanel::show_placeholder() {
    clear();
    placeholder_ = true;
    auto* column = new QVBoxLayout(body_);
    column->setSpacing(6);
    column->addStretch(1);
    auto* icon = new QLabel(body_);
    icon->setObjectName(QStringLiteral("placeholder_icon"));
    icon->setPixmap(icons::load("document", 42, theme::TEXT_MUTED)->pixmap());
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addSpacing(6);
    QLabel* title = label(QStringLiteral("SELECT AN INVOICE"), 13, true, theme::TEXT, body_);
    title->setObjectName(QStringLiteral("placeholder_title"));
    column->addWidget(title, 0, Qt::AlignHCenter);
    QLabel* hint = label(QStringLiteral("Choose an invoice from the list\nto view details."), 11, false,
                         theme::TEXT_MUTED, body_);
    hint->setAlignment(Qt::AlignCenter);
    column->addWidget(hint, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

// Rebuilds the panel for the invoice given, even if it is the one already shown, so a changed
// status appears after calling this again. The voided state decides two things: an open invoice
// gets the Void button, a voided one gets the banner instead.
void InvoiceDetailsPanel::show_invoice(const InvoiceListEntry& invoice, const std::vector<InvoiceLine>& items) {
    clear();
    placeholder_ = false;
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Title at the left (the number under it, so the buttons keep their room
    // in the narrowest window); the actions at the right, Save PDF outermost.
    auto* title_row = new QHBoxLayout;
    title_row->setSpacing(6);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(1);
    titles->addWidget(label(QStringLiteral("Invoice Details"), widgets::LABEL_SIZE, true, theme::TEXT, body_));
    QLabel* number = label(or_dash(invoice.invoice_number), widgets::SMALL_SIZE, false, theme::TEXT_MUTED, body_);
    number->setObjectName(QStringLiteral("details_number"));
    number->setTextInteractionFlags(Qt::TextSelectableByMouse);
    titles->addWidget(number);
    title_row->addLayout(titles);
    title_row->addStretch(1);
    // Created for every invoice and merely hidden when there is no customer record, so customer_
    // is not null while an invoice is shown, unlike void_.
    customer_ = widgets::make_button(QStringLiteral("View Customer"), 110, 30,
                                     widgets::filled_look(theme::EMERALD, theme::EMERALD_HOVER, 8), body_);
    customer_->setObjectName(QStringLiteral("view_customer_button"));
    // Only an invoice linked to a customer record has one to show.
    customer_->setVisible(invoice.customer_id.has_value());
    title_row->addWidget(customer_);
    // An invoice can't be voided twice: once it is voided the button isn't created, and void_
    // stays null from clear. Callers must check it before use.
    if (!invoice.voided()) {
        void_ = widgets::make_button(QStringLiteral("Void"), 64, 30, widgets::neutral_look(8), body_);
        void_->setStyleSheet(style::outline_button_style(theme::color(theme::DANGER), theme::color(theme::DANGER_BG),
                                                         theme::color(theme::DANGER), 8));
        void_->setObjectName(QStringLiteral("void_button"));
        title_row->addWidget(void_);
        connect(void_, &QPushButton::clicked, this, &InvoiceDetailsPanel::void_clicked);
    }
    print_ = widgets::make_button(QStringLiteral("Print"), 70, 30,
                                  widgets::filled_look(theme::ACCENT, theme::ACCENT_DEEP, 8), body_);
    print_->setObjectName(QStringLiteral("print_button"));
    title_row->addWidget(print_);
    save_ = widgets::make_button(QStringLiteral("Save PDF"), 90, 30,
                                 widgets::filled_look(theme::FOREST, theme::FOREST_HOVER, 8), body_);
    save_->setObjectName(QStringLiteral("save_pdf_button"));
    title_row->addWidget(save_);
    column->addLayout(title_row);
    // The buttons act on nothing themselves; each click is passed on through the panel's own
    // member. They go away with the body, and their connections with them, so rebuilding the panel
    // doesn't add up connections.
    connect(print_, &QPushButton::clicked, this, &InvoiceDetailsPanel::print_clicked);
    connect(save_, &QPushButton::clicked, this, &InvoiceDetailsPanel::save_clicked);
    connect(customer_, &QPushButton::clicked, this, &InvoiceDetailsPanel::customer_clicked);

    column->addSpacing(10);
    column->addWidget(widgets::make_line(body_));
    column->addSpacing(10);
    if (invoice.voided()) {
        add_banner(invoice);
        column->addSpacing(10);
    }
    add_card(invoice);
    column->addSpacing(14);
    column->addWidget(label(QStringLiteral("Line Items"), widgets::LABEL_SIZE, true, theme::TEXT, body_));
    column->addSpacing(8);
    add_items(items);
}

// Call only for a voided invoice, as show_invoice does: the text states a void date and that the
// stock was returned. A missing or empty reason is shown as "-".
void InvoiceDetailsPanel::add_banner(const InvoiceListEntry& invoice) {
    QFrame* banner = widgets::make_panel(QStringLiteral("void_banner"), theme::DANGER_BG, 10, body_);
    auto* lines = new QVBoxLayout(banner);
    lines->setContentsMargins(14, 10, 14, 10);
    lines->setSpacing(4);
    QLabel* when = label(QStringLiteral("VOIDED on %1").arg(qs(core::time_utils::format_local_datetime(invoice.voided_at))),
                         widgets::LABEL_SIZE, true, theme::DANGER, banner);
    when->setObjectName(QStringLiteral("void_banner_title"));
    lines->addWidget(when);
    QLabel* reason = label(QStringLiteral("Reason: %1\nStock was returned. This invoice is not counted in sales, "
                                          "profit or customer totals.")
                               .arg(or_dash(invoice.void_reason)),
                           widgets::SMALL_SIZE, false, theme::TEXT, banner);
    reason->setObjectName(QStringLiteral("void_banner_reason"));
    reason->setWordWrap(true);
    reason->setMaximumWidth(BANNER_WRAP);
    lines->addWidget(reason);
    // The cast is unchecked and relies on show_invoice having put a QVBoxLayout on body_
    // beforehand. add_card and add_items depend on the same.
    static_cast<QVBoxLayout*>(body_->layout())->addWidget(banner);
}

void InvoiceDetailsPanel::add_card(const InvoiceListEntry& invoice) {
    QFrame* card = widgets::make_panel(QStringLiteral("info_card"), theme::APP_BG, 10, body_);
    auto* grid = new QGridLayout(card);
    grid->setContentsMargins(14, 10, 14, 10);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(5);
    grid->setColumnMinimumWidth(0, LABEL_WIDTH);
    grid->setColumnStretch(1, 1);
    // The rows of the card from top to bottom. A missing or empty customer name reads "Walk-in
    // Customer", while the other optional fields fall back to "-".
    std::vector<std::pair<QString, QString>> lines = {
        {QStringLiteral("Invoice Number"), or_dash(invoice.invoice_number)},
        {QStringLiteral("Customer"), invoice.customer_name && !invoice.customer_name->empty()
                                         ? qs(*invoice.customer_name)
                                         : QStringLiteral("Walk-in Customer")},
        {QStringLiteral("Phone"), or_dash(invoice.customer_phone)},
        {QStringLiteral("Address"), or_dash(invoice.customer_address)},
        {QStringLiteral("Date"), qs(core::time_utils::format_local_datetime(invoice.created_at))},
    };
    // Only a charge other than zero gets a row. It goes in before the total, which is therefore
    // the last row in either case.
    if (invoice.delivery_charge != 0.0) {
        lines.emplace_back(QStringLiteral("Delivery Charge"), price(invoice.delivery_charge));
    }
    lines.emplace_back(QStringLiteral("Total Amount"), price(invoice.total_amount));
    int row = 0;
    for (const auto& [name, value] : lines) {
        QLabel* key = label(name + QStringLiteral(":"), widgets::SMALL_SIZE, false, theme::TEXT_MUTED, card);
        key->setFixedWidth(LABEL_WIDTH);
        key->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        QLabel* shown = label(value, widgets::SMALL_SIZE, false, theme::TEXT, card);
        // The name follows the caption: "Invoice Number" gives "card_invoice_number". Rewording a
        // caption therefore renames its value label. The copy is needed because replace changes
        // the string in place and name is const.
        shown->setObjectName(QStringLiteral("card_") + QString(name).replace(QLatin1Char(' '), QLatin1Char('_')).toLower());
        shown->setWordWrap(true);
        shown->setMaximumWidth(VALUE_WRAP);
        shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(key, row, 0);
        grid->addWidget(shown, row, 1);
        ++row;
    }
    static_cast<QVBoxLayout*>(body_->layout())->addWidget(card);
}

// Adds the table, or a single sentence when the invoice has no lines; items_ then stays null from
// clear. The table is for reading only, so selection, hover and the accent strip are turned off.
void InvoiceDetailsPanel::add_items(const std::vector<InvoiceLine>& items) {
    auto* column = static_cast<QVBoxLayout*>(body_->layout());
    if (items.empty()) {
        QLabel* none = label(QStringLiteral("No line items found for this invoice."), widgets::SMALL_SIZE, false,
                             theme::TEXT_MUTED, body_);
        none->setObjectName(QStringLiteral("no_items"));
        column->addWidget(none);
        // Takes up the height the table would have filled, so the content above stays at the top.
        column->addStretch(1);
        return;
    }
    // Owned by body_, like the view that shows it, so both go when clear discards the body.
    auto* model = new ItemModel(body_);
    model->set_records(items);
    widgets::TableLook look = widgets::default_look();
    look.row_height = 30;
    look.padding = 8;
    look.selectable = false;
    look.hover = false;
    look.accent_strip = false;
    // Every column has its width from the left, so header and cells line up
    // whether or not the scrollbar shows.
    auto* header = new widgets::HeaderBar(model->view_columns(), look, body_, 34, style::font(11, true),
                                          theme::color(theme::TEXT_MUTED), theme::APP_BG, 8);
    column->addWidget(header);
    column->addSpacing(4);
    // Gets the same columns and look as the header bar; giving either one its own would move the
    // headings away from their cells.
    items_ = new widgets::RowTableView(model->view_columns(), look, body_);
    items_->setObjectName(QStringLiteral("items_table"));
    items_->setModel(model);
    items_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Possible only now, because the header is created before the table it follows.
    header->follow(items_);
    // The table is the one widget here with a stretch, so it takes the height left over and
    // scrolls when the lines need more.
    column->addWidget(items_, 1);
}

} // namespace tallyrook::ui
