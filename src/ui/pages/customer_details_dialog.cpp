/*
 * Shows one customer's details, totals and past invoices in a fixed-size modal dialog, with
 * buttons to close it, edit the customer and export a PDF. The constructor loads the profile once,
 * and build() stacks the info band, cards, history and footer from that copy, so later changes to
 * the stored customer do not appear. When the load finds nothing the constructor stops early, and
 * exec() and setVisible() keep the unbuilt dialog off the screen. Whether an invoice is void
 * reaches the painting code through the raw value of the last column.
 */
#include "pages/customer_details_dialog.h"

#include <algorithm>

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "pages/customer_exports.h"
#include "shell/style.h"
#include "shell/theme.h"
#include "storage/applog.h"
#include "storage/currency.h"
#include "storage/text.h"
#include "widgets/form.h"
#include "widgets/row_table.h"
#include "widgets/text_helpers.h"

namespace tallyrook::ui {

namespace {

namespace cdb = core::customers_db;
namespace cx = core::customer_export;

const std::string LOGGER = "ui.customer_details";

const QString NO_VALUE = QStringLiteral("\u2014");

// The tag's width also sizes its column: 38 plus 12 gives 50 pixels.
constexpr int TAG_WIDTH = 38;
constexpr int TAG_HEIGHT = 18;

// Shared by the text columns, so a voided invoice is muted across its row.
QColor history_text(const cdb::CustomerInvoice& invoice) {
    return theme::color(CustomerHistoryModel::is_void(invoice) ? theme::TEXT_MUTED : theme::TEXT);
}

// The order must match the Column enum, because build_history() installs the tag's delegate by the
// index TAG. Text and raw value can differ: an invoice without a number shows a dash but has an
// empty raw value, and the date's raw value is the stored text, not the short form.
widgets::RecordColumns<cdb::CustomerInvoice> history_columns() {
    using I = cdb::CustomerInvoice;
    return {
        {QStringLiteral("INVOICE #"), 140, [](const I& i) { return i.invoice_number ? qs(*i.invoice_number) : NO_VALUE; },
         [](const I& i) { return QVariant(qs(i.invoice_number.value_or(""))); }, Qt::AlignLeft, history_text},
        {QStringLiteral("DATE"), 130, [](const I& i) { return qs(cx::short_date(i.created_at)); },
         [](const I& i) { return QVariant(qs(i.created_at.value_or(""))); }, Qt::AlignLeft, history_text},
        {QStringLiteral("ITEMS"), 60, [](const I& i) { return QString::number(i.item_count); },
         [](const I& i) { return QVariant(i.item_count); }, Qt::AlignLeft, history_text},
        {QStringLiteral("TOTAL"), 110, [](const I& i) { return price(i.total_amount); },
         [](const I& i) { return QVariant(i.total_amount); }, Qt::AlignLeft, history_text},
        // The VOID tag of a voided invoice is painted here; its value says which rows carry it.
        {QString(), TAG_WIDTH + 12, [](const I&) { return QString(); },
         [](const I& i) { return QVariant(CustomerHistoryModel::is_void(i)); }},
    };
}

// Paints the row card like every other cell, then the VOID tag of a voided invoice.
class VoidTagDelegate : public widgets::RowDelegate {
public:
    explicit VoidTagDelegate(widgets::RowTableView* view) : RowDelegate(view), view_(view) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The base class paints first; in the other order the row card would cover the tag.
        RowDelegate::paint(painter, option, index);
        // In this column the raw value is the void flag, so the delegate needs no access to the
        // invoice itself.
        if (!index.data(widgets::RAW_VALUE_ROLE).toBool()) {
            return;
        }
        const int row_height = view_->look().row_height;
        // Centered on the row height of the look, not on the height of the cell, so extra cell
        // height does not shift the tag. With a row height of 30 and a tag height of 18 it starts
        // 6 pixels below the top.
        const QRect tag(option.rect.left(), option.rect.top() + (row_height - TAG_HEIGHT) / 2, TAG_WIDTH, TAG_HEIGHT);
        // The view goes on to use the same painter for other cells, so the pen, font and render
        // hint set here have to be undone.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        QPainterPath path;
        path.addRoundedRect(QRectF(tag), 4, 4);
        painter->fillPath(path, theme::color(theme::DANGER));
        painter->setPen(QColor(Qt::white));
        painter->setFont(style::font(9, true));
        painter->drawText(tag, Qt::AlignCenter, QStringLiteral("VOID"));
        painter->restore();
    }

private:
    widgets::RowTableView* view_;
};

QLabel* small_label(const QString& value, const theme::Pair& color, QWidget* parent) {
    return widgets::make_label(value, style::font(widgets::SMALL_SIZE), color, parent);
}

// A missing value and an empty one both show as a dash.
QString or_dash(const std::optional<std::string>& value) {
    return value && !value->empty() ? qs(*value) : NO_VALUE;
}

} // namespace

CustomerHistoryModel::CustomerHistoryModel(QObject* parent) : RecordModel(history_columns(), parent) {}

// The profile has to be loaded before build(), whose helpers dereference it without a check. If
// the customer is not found, the dialog stays without title, size and content, and history_model()
// returns null.
CustomerDetailsDialog::CustomerDetailsDialog(QWidget* parent, long long customer_id, EditCallback on_edit)
    : QDialog(parent), customer_id_(customer_id), on_edit_(std::move(on_edit)) {
    setObjectName(QStringLiteral("CustomerDetailsDialog"));
    setModal(true);
    profile_ = cx::load_profile(customer_id);
    if (!profile_) {
        core::applog::info(LOGGER, "[Customers] Details: customer ID " + std::to_string(customer_id) + " not found");
        return;
    }
    setWindowTitle(QStringLiteral("Customer Details  \u2014  %1").arg(qs(profile_->customer.name)));
    setFixedSize(WIDTH, HEIGHT);
    style::set_background(this, theme::color(theme::APP_BG));
    build();
}

CustomerDetailsDialog::~CustomerDetailsDialog() = default;

// Needs its own check besides the one in setVisible(): QDialog::exec() would otherwise start its
// event loop for a dialog that stays hidden, leaving the user nothing to close.
int CustomerDetailsDialog::exec() {
    if (!found()) {
        return QDialog::Rejected;
    }
    return QDialog::exec();
}

// show() and open() also pass through this virtual, so the check here covers them too. Hiding
// works as usual, since a false argument stays false.
void CustomerDetailsDialog::setVisible(bool visible) {
    QDialog::setVisible(visible && found());
}

void CustomerDetailsDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Done at show time and not in the constructor, so the dialog is centered on where the parent
    // window is now.
    place_over_parent();
    activateWindow();
    setFocus(Qt::ActiveWindowFocusReason);
}

void CustomerDetailsDialog::place_over_parent() {
    // The parent may be a page inside the main window, so its top-level window is used. If that is
    // absent or hidden, the dialog is centered on the screen's free area instead.
    QWidget* owner = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
    QRect area;
    if (owner != nullptr && owner->isVisible()) {
        area = owner->frameGeometry();
    } else if (QScreen* screen = this->screen()) {
        area = screen->availableGeometry();
    }
    if (area.isValid()) {
        // For an owner at x 100 and 1200 wide, the 820 wide dialog goes to 100 + 380 / 2 = 290.
        // For an owner at x 0 and 600 wide the result would be -110, which is raised to 0.
        move(std::max(0, area.x() + (area.width() - width()) / 2), std::max(0, area.y() + (area.height() - height()) / 2));
    }
}

void CustomerDetailsDialog::build() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(build_info_band());

    auto* body = new QVBoxLayout;
    body->setContentsMargins(20, 14, 20, 14);
    body->setSpacing(0);
    body->addWidget(build_cards());
    body->addSpacing(16);
    body->addWidget(build_history());
    // Takes up the height left over in the fixed-size window, so the cards and the history stay
    // together at the top and the footer at the bottom.
    body->addStretch(1);
    root->addLayout(body, 1);

    root->addWidget(widgets::make_line(this));
    root->addWidget(build_footer());
}

QWidget* CustomerDetailsDialog::build_info_band() {
    const cdb::Customer& c = profile_->customer;
    QFrame* band = widgets::make_panel(QStringLiteral("info_band"), theme::PANEL, 0, this);
    auto* column = new QVBoxLayout(band);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(8);

    auto* name_row = new QHBoxLayout;
    name_row->setSpacing(0);
    QLabel* name = widgets::make_label(qs(c.name), style::font(18, true), theme::TEXT, band);
    name->setObjectName(QStringLiteral("customer_name"));
    name_row->addWidget(name);
    if (c.is_archived) {
        QLabel* tag = widgets::make_label(QStringLiteral("  ARCHIVED"), style::font(10, true), theme::ARCHIVE, band);
        tag->setObjectName(QStringLiteral("archived_tag"));
        name_row->addWidget(tag, 0, Qt::AlignVCenter);
    }
    name_row->addStretch(1);
    column->addLayout(name_row);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(4);
    // Each pair fills two neighboring grid columns, label then value. Pairs start at column 0 or
    // 3, which leaves column 2 as the gap and column 5 to absorb the spare width. The object name
    // goes on the value label, so that the value can be found by name.
    const auto add_pair = [&](int row, int col, const QString& label, const QString& value, const char* object) {
        grid->addWidget(small_label(label + QStringLiteral(": "), theme::TEXT_MUTED, band), row, col);
        QLabel* shown = small_label(value, theme::TEXT, band);
        shown->setObjectName(QString::fromLatin1(object));
        grid->addWidget(shown, row, col + 1);
    };
    add_pair(0, 0, QStringLiteral("Phone"), or_dash(c.phone), "phone_value");
    add_pair(1, 0, QStringLiteral("Email"), or_dash(c.email), "email_value");
    grid->setColumnMinimumWidth(2, 28);
    add_pair(0, 3, QStringLiteral("Address"), c.address ? qs(core::text::truncate(*c.address, 50)) : NO_VALUE,
             "address_value");
    add_pair(1, 3, QStringLiteral("Member since"), qs(cx::long_datetime(c.created_at)), "member_since_value");
    grid->setColumnStretch(5, 1);
    column->addLayout(grid);

    // Notes of nothing but blanks count as none, and the row is left out entirely instead of
    // showing a dash.
    if (c.notes && !core::text::trim(*c.notes).empty()) {
        auto* notes_row = new QHBoxLayout;
        notes_row->setSpacing(0);
        notes_row->addWidget(small_label(QStringLiteral("Notes: "), theme::TEXT_MUTED, band), 0, Qt::AlignTop);
        QLabel* notes = small_label(qs(core::text::truncate(*c.notes, 80)), theme::TEXT, band);
        notes->setObjectName(QStringLiteral("notes_value"));
        notes->setWordWrap(true);
        // A wrapping label in a row would otherwise take its narrowest width.
        notes->setFixedWidth(500);
        notes_row->addWidget(notes);
        notes_row->addStretch(1);
        column->addLayout(notes_row);
    }
    return band;
}

QWidget* CustomerDetailsDialog::build_cards() {
    const cdb::CustomerStats& s = profile_->stats;
    auto* strip = new QWidget(this);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    // The stretch of 1 lets the cards share the strip's width on equal terms. The figures come
    // ready from the profile's stats; nothing is added up here.
    const auto add_card = [&](const QString& value, const QString& title, const theme::Pair& color,
                              const char* object) {
        QFrame* card = widgets::make_panel(QStringLiteral("card_") + QString::fromLatin1(object), theme::PANEL, 10, strip);
        auto* column = new QVBoxLayout(card);
        column->setContentsMargins(14, 12, 14, 12);
        column->setSpacing(2);
        QLabel* shown = widgets::make_label(value, style::font(15, true), color, card);
        shown->setObjectName(QString::fromLatin1(object));
        column->addWidget(shown);
        column->addWidget(small_label(title, theme::TEXT_MUTED, card));
        row->addWidget(card, 1);
    };
    add_card(QString::number(s.total_orders), QStringLiteral("Total Orders"), theme::ACCENT, "total_orders_value");
    add_card(price(s.lifetime_spend), QStringLiteral("Lifetime Spend"), theme::SUCCESS, "lifetime_spend_value");
    add_card(price(s.avg_order_value), QStringLiteral("Avg Order Value"), theme::WARNING_DEEP, "avg_order_value");
    add_card(qs(cx::short_date(s.last_purchase)), QStringLiteral("Last Purchase"), theme::TEXT_MUTED,
             "last_purchase_value");
    return strip;
}

QWidget* CustomerDetailsDialog::build_history() {
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(
        widgets::make_label(QStringLiteral("Purchase History"), style::font(widgets::LABEL_SIZE, true), theme::TEXT, box));

    // Created even when there are no invoices, because the header takes its columns from it and
    // history_model() hands it out.
    history_ = new CustomerHistoryModel(this);
    widgets::TableLook look = widgets::default_look();
    look.row_height = 30;
    look.radius = 6;
    look.spacing = 4;
    look.selectable = false;
    look.accent_strip = false;
    const std::vector<widgets::Column> columns = history_->view_columns();
    auto* header = new widgets::HeaderBar(columns, look, box, 38);
    column->addWidget(header);

    const std::vector<cdb::CustomerInvoice>& invoices = profile_->invoices;
    // The header stays above the message, and the label gets the same fixed height as the table,
    // so the dialog's layout does not depend on whether there are invoices.
    if (invoices.empty()) {
        QLabel* none = widgets::make_label(QStringLiteral("No purchase history yet."),
                                           style::font(widgets::LABEL_SIZE), theme::TEXT_MUTED, box);
        none->setObjectName(QStringLiteral("no_history_label"));
        none->setAlignment(Qt::AlignCenter);
        none->setFixedHeight(HISTORY_HEIGHT);
        column->addWidget(none);
        return box;
    }
    history_->set_records(invoices);
    auto* table = new widgets::RowTableView(columns, look, box);
    table->setObjectName(QStringLiteral("history_table"));
    // Only the tag column gets this delegate; the others keep the one the table sets up. The index
    // must stay that of the column whose raw value is the void flag.
    table->setItemDelegateForColumn(CustomerHistoryModel::TAG, new VoidTagDelegate(table));
    table->setModel(history_);
    table->setFixedHeight(HISTORY_HEIGHT);
    header->follow(table);
    column->addWidget(table);
    return box;
}

QWidget* CustomerDetailsDialog::build_footer() {
    QFrame* footer = widgets::make_panel(QStringLiteral("details_footer"), theme::PANEL, 0, this);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(20, 12, 20, 12);
    row->setSpacing(8);
    // Coming first, the stretch pushes the buttons to the right edge. They then appear from left
    // to right in the order in which they are made below.
    row->addStretch(1);

    const auto button = [&](const QString& text, int width, const widgets::ButtonLook& look, const char* object) {
        widgets::ButtonLook shown = look;
        shown.radius = 8;
        QPushButton* b = widgets::make_button(text, width, 32, shown, footer);
        b->setFont(style::font(widgets::LABEL_SIZE));
        b->setObjectName(QString::fromLatin1(object));
        row->addWidget(b);
        return b;
    };
    QPushButton* close = button(QStringLiteral("Close"), 80, widgets::neutral_look(8), "close_button");
    // Closing this way makes exec() return Rejected, while "Edit Customer" goes through accept()
    // and gives Accepted.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // Only the Customers page can act on an edit; opened from an invoice the
    // dialog has no such button.
    if (!profile_->customer.is_archived && on_edit_) {
        // An archived customer gets no edit button even when a callback was passed in.
        QPushButton* edit = button(QStringLiteral("Edit Customer"), 120,
                                   widgets::filled_look(theme::ACCENT, theme::ACCENT_DEEP, 8), "edit_customer_button");
        connect(edit, &QPushButton::clicked, this, &CustomerDetailsDialog::on_edit);
    }
    QPushButton* pdf = button(QStringLiteral("Export PDF"), 100,
                              widgets::filled_look(theme::EMERALD, theme::EMERALD_HOVER, 8), "export_pdf_button");
    connect(pdf, &QPushButton::clicked, this, &CustomerDetailsDialog::on_export_pdf);
    return footer;
}

void CustomerDetailsDialog::on_edit() {
    // Closed first: the page's form takes over, and the callback may rebuild the page under us.
    const EditCallback callback = on_edit_;
    // The id and the callback are copied to locals so that nothing after accept() reads a member.
    // If the callback rebuilds the page and this dialog is destroyed with it, the running function
    // object is still alive.
    const long long id = customer_id_;
    accept();
    if (callback) {
        callback(id);
    }
}

void CustomerDetailsDialog::on_export_pdf() {
    // The dereference holds because the button that leads here is made in build(), which runs only
    // when a profile was loaded. The PDF is made from the same copy that the dialog shows, not
    // from a new read.
    customer_exports::export_profile_pdf(*profile_, this);
}

} // namespace tallyrook::ui
