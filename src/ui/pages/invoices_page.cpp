/*
 * Runs the invoice history page: a filter bar, the list of matching invoices and a panel for the
 * selected one. Filter changes end in apply_filters(), which replaces the model's ids and either
 * keeps the selection or clears it. Clicks, list keys and navigation go through select(), which
 * records the id and has load_details() copy the entry into shown_. The print, save, void and
 * customer actions work from that copy and not from the list, so they concern the invoice the
 * panel shows.
 */
#include "pages/invoices_page.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "documents/invoice_pdf.h"
#include "pages/customer_details_dialog.h"
#include "pages/invoice_details.h"
#include "pages/invoice_list.h"
#include "pages/void_invoice_dialog.h"
#include "platform/printing.h"
#include "records/invoice_void.h"
#include "shell/dialogs.h"
#include "shell/style.h"
#include "shell/theme.h"
#include "storage/applog.h"
#include "widgets/export_flow.h"
#include "widgets/form.h"
#include "widgets/period_switch.h"
#include "widgets/row_table.h"
#include "widgets/table_panel.h"
#include "widgets/text_helpers.h"

namespace tallyrook::ui {

namespace {

namespace invoice_queries = core::invoice_queries;
using invoice_queries::InvoiceListEntry;

const std::string LOGGER = "ui.invoices_page";

// Wider than the columns' own minimums: the numbers are shown whole and
// the customer keeps room for a name beside the VOID tag.
constexpr int LIST_MIN_WIDTH = 480;
constexpr int DETAILS_MIN_WIDTH = 340;

// The first string of each pair is the key that travels through date_filter_ into the query's
// filter; the second is only the label. show_invoice() relies on the "all" key being present.
const std::vector<widgets::PeriodTab>& invoice_date_tabs() {
    static const std::vector<widgets::PeriodTab> tabs = {
        {QStringLiteral("all"), QStringLiteral("All")},
        {QStringLiteral("today"), QStringLiteral("Today")},
        {QStringLiteral("week"), QStringLiteral("This Week")},
        {QStringLiteral("month"), QStringLiteral("This Month")},
    };
    return tabs;
}

// The accent colour fills both places marked %4, so the checked indicator has no visible border of
// its own.
QString switch_style() {
    // A small sliding switch: the indicator is a pill, ACCENT when on.
    return QStringLiteral("QCheckBox { color: %1; spacing: 8px; }"
                          "QCheckBox::indicator { width: 30px; height: 16px; border-radius: 8px;"
                          " background: %2; border: 1px solid %3; }"
                          "QCheckBox::indicator:checked { background: %4; border-color: %4; }")
        .arg(theme::color(theme::TEXT).name(), theme::color(theme::INPUT).name(), theme::color(theme::BORDER).name(),
             theme::color(theme::ACCENT).name());
}

// The error_code overload reports failure without throwing, so a file that is already gone or
// cannot be deleted does not interrupt the caller.
void remove_quietly(const std::filesystem::path& file) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}

QString number_of(const InvoiceListEntry& invoice) {
    return qs(invoice.invoice_number.value_or(""));
}

} // namespace

// The order matters: apply_filters() reads the search field, fills the model, retitles the panel
// and may reset the details, so it can run only after all of them exist.
InvoicesPage::InvoicesPage(QWidget* parent) : Page(parent) {
    setObjectName(QStringLiteral("InvoicesPage"));
    style::set_background(this, theme::color(theme::APP_BG));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(
        widgets::make_page_header(QStringLiteral("Invoices"), QStringLiteral("Invoice history and details"), this).bar);
    column->addWidget(build_filter_bar());

    auto* body = new QGridLayout;
    body->setContentsMargins(20, 16, 20, 16);
    body->setHorizontalSpacing(7);
    body->setColumnStretch(0, 2);
    body->setColumnStretch(1, 3);
    // The minimums with the margins and the gap ask for at least 20 + 480 + 7 + 340 + 20 = 867
    // pixels of width.
    body->setColumnMinimumWidth(0, LIST_MIN_WIDTH);
    body->setColumnMinimumWidth(1, DETAILS_MIN_WIDTH);
    column->addLayout(body, 1);

    build_list();
    details_ = new InvoiceDetailsPanel(this);
    body->addWidget(panel_, 0, 0);
    body->addWidget(details_, 0, 1);
    connect(details_, &InvoiceDetailsPanel::print_clicked, this, &InvoicesPage::on_print);
    connect(details_, &InvoiceDetailsPanel::save_clicked, this, &InvoicesPage::on_save_pdf);
    connect(details_, &InvoiceDetailsPanel::void_clicked, this, &InvoicesPage::on_void);
    connect(details_, &InvoiceDetailsPanel::customer_clicked, this, &InvoicesPage::view_customer);

    apply_filters();
}

InvoicesPage::~InvoicesPage() = default;

QWidget* InvoicesPage::build_filter_bar() {
    auto* bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("filter_bar"));
    bar->setFixedHeight(52);
    style::set_background(bar, theme::color(theme::CARD));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(20, 0, 20, 0);
    row->setSpacing(14);

    widgets::PeriodSwitchLook look;
    look.tab_width = 88;
    look.tab_height = 30;
    look.radius = 8;
    look.font_px = widgets::SMALL_SIZE;
    look.spacing = 6;
    look.outlined = false;
    tabs_ = new widgets::PeriodSwitch(invoice_date_tabs(), date_filter_, look, bar, bar);
    // None of the four tabs is a custom period, so the switch's bar for one is kept out of sight.
    tabs_->custom_bar()->hide();
    connect(tabs_, &widgets::PeriodSwitch::period_chosen, this, &InvoicesPage::on_date_tab);
    row->addWidget(tabs_);

    show_voided_ = new QCheckBox(QStringLiteral("Show voided"), bar);
    show_voided_->setObjectName(QStringLiteral("show_voided_switch"));
    show_voided_->setFont(style::font(widgets::SMALL_SIZE));
    show_voided_->setStyleSheet(switch_style());
    // Set before the signal is connected: a toggle at this point would call apply_filters() while
    // the model and the panel are not yet built.
    show_voided_->setChecked(include_voided_);
    show_voided_->setCursor(Qt::PointingHandCursor);
    connect(show_voided_, &QCheckBox::toggled, this, [this](bool on) {
        include_voided_ = on;
        apply_filters();
    });
    row->addWidget(show_voided_);
    row->addStretch(1);

    search_ = widgets::make_entry(QStringLiteral("Search invoice #, customer, phone..."), 30, bar, 8);
    search_->setObjectName(QStringLiteral("invoice_search"));
    search_->setFixedWidth(280);
    // Escape, Down and the refresh while typing are handled in eventFilter().
    search_->installEventFilter(this);
    row->addWidget(search_);
    return bar;
}

// The model comes first because the panel takes its columns from it. The title starts at zero and
// is rewritten by the first apply_filters().
void InvoicesPage::build_list() {
    model_ = new InvoiceListModel(this);
    widgets::TablePanelOptions options;
    options.panel_name = QStringLiteral("list_panel");
    options.table_name = QStringLiteral("invoice_table");
    options.title = QStringLiteral("Invoices (0)");
    options.initial_count = QString();
    options.empty_icon = "document";
    options.margins = QMargins(10, 16, 10, 16);
    options.look.padding = 8;
    options.look.spacing = 6;
    panel_ = new widgets::TablePanel(model_->view_columns(), options, this);
    panel_->set_model(model_);
    panel_->count_label()->hide();
    // Only the customer column gets this delegate; the other cells of a voided row show their
    // state through the muted text colour alone.
    table()->setItemDelegateForColumn(InvoiceListModel::CUSTOMER, new VoidTagDelegate(table()));
    // The list takes the keyboard (Up, Down, Enter, Home, End) once a row is chosen.
    table()->setFocusPolicy(Qt::StrongFocus);
    // Key events reach the view itself, so the filter sees them before the view's built-in cursor
    // movement does.
    table()->installEventFilter(this);
    // A mouse click takes the same path as the keyboard, so both load the details and move the
    // focus.
    connect(panel_, &widgets::TablePanel::row_clicked, this, &InvoicesPage::select);
}

widgets::RowTableView* InvoicesPage::table() const {
    return panel_->table();
}

// ---- the query ----

void InvoicesPage::apply_filters() {
    // The filter is rebuilt from the page's current state on each call, so callers change a field
    // first and then call this.
    invoice_queries::InvoiceFilter filter;
    filter.search = str(search_->text().trimmed());
    filter.date_filter = str(date_filter_);
    filter.include_voided = include_voided_;
    model_->set_ids(invoice_queries::db_find_invoice_ids(filter));
    panel_->set_title(QStringLiteral("Invoices (%1)").arg(thousands(model_->rowCount())));
    panel_->show_rows_or({QStringLiteral("No invoices found"), QStringLiteral("Try adjusting your search or filter")});

    // The selected invoice stays selected while it is listed; its details
    // stay as they were loaded.
    const std::optional<int> row = selected_id_ ? model_->row_of(*selected_id_) : std::nullopt;
    // The selection is kept by id because its row can change: an invoice at row 3 may be at row 1
    // after a narrower search, and the highlight has to move with it.
    if (row) {
        table()->select_row(*row);
        return;
    }
    // The id, the copy and the panel are cleared together. If shown_ stayed, print or void would
    // still act on an invoice that is no longer displayed.
    selected_id_.reset();
    shown_.reset();
    details_->show_placeholder();
}

void InvoicesPage::on_date_tab(const QString& key) {
    date_filter_ = key;
    apply_filters();
}

// ---- selection and keyboard ----

void InvoicesPage::select(int row) {
    // A row without an entry leaves the current selection and details untouched.
    const InvoiceListEntry* invoice = model_->entry(row);
    if (invoice == nullptr) {
        return;
    }
    table()->select_row(row);
    selected_id_ = invoice->id;
    load_details(*invoice);
    // With the focus in the list, the arrow keys go on from this row, also when the selection came
    // from the search field or from navigation.
    table()->setFocus();
}

void InvoicesPage::scroll_into_view(int row) {
    // EnsureVisible scrolls only as far as needed, so stepping through rows already on screen does
    // not move the list.
    table()->scrollTo(model_->index(row, 0), QAbstractItemView::EnsureVisible);
}

// The entry is copied, since the model may replace its own when the ids change. The line items are
// read from the database on each load.
void InvoicesPage::load_details(const InvoiceListEntry& invoice) {
    shown_ = invoice;
    details_->show_invoice(invoice, invoice_queries::db_get_invoice_items(invoice.id));
}

// The pointer leads into shown_, so it must not be used after anything that reloads or clears the
// selection.
const InvoiceListEntry* InvoicesPage::selected_entry() const {
    return shown_ ? &*shown_ : nullptr;
}

// Returns true when the key was handled, even if the list is empty, and false to let it pass on.
// Movement stops at the ends: with 5 rows and row 4 selected, Down gives min(4, 5) = 4. With
// nothing selected, Up and Down both start at row 0.
bool InvoicesPage::on_list_key(int key) {
    const int rows = model_->rowCount();
    const std::optional<int> current = table()->selected_row();
    int target = -1;
    switch (key) {
    case Qt::Key_Up:
        target = current ? std::max(0, *current - 1) : 0;
        break;
    case Qt::Key_Down:
        target = current ? std::min(rows - 1, *current + 1) : 0;
        break;
    case Qt::Key_Home:
        target = 0;
        break;
    case Qt::Key_End:
        target = rows - 1;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter on the selected row selects it again, which reloads its details.
        if (current && rows > 0) {
            select(*current);
        }
        return true;
    default:
        return false;
    }
    // In an empty list End gives a target of -1 and Home gives 0, neither of which is a row, so
    // nothing is selected.
    if (rows > 0) {
        select(target);
        scroll_into_view(target);
    }
    return true;
}

bool InvoicesPage::eventFilter(QObject* watched, QEvent* event) {
    // A handled key is stopped here; otherwise the view would also move its own cursor for the
    // same press.
    if (watched == table() && event->type() == QEvent::KeyPress) {
        if (on_list_key(static_cast<QKeyEvent*>(event)->key())) {
            return true;
        }
    }
    // The filter runs before the field handles a press, so the text would still be the old one.
    // Ordinary keys are therefore let through, and the query waits for the release, when the field
    // holds the new text.
    if (watched == search_) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Clears the search and refreshes the list on the press, without waiting for the
            // release.
            if (key == Qt::Key_Escape) {
                search_->clear();
                apply_filters();
                return true;
            }
            // Moves from typing to the list. A row that is already selected stays selected;
            // otherwise the first one is opened, if there is one.
            if (key == Qt::Key_Down) {
                table()->setFocus();
                if (model_->rowCount() > 0 && !table()->selected_row()) {
                    select(0);
                }
                return true;
            }
        } else if (event->type() == QEvent::KeyRelease) {
            // Every key, at once: the query is quick at any size of the history.
            apply_filters();
        }
    }
    return Page::eventFilter(watched, event);
}

// ---- navigation ----

void InvoicesPage::apply_navigation(const NavigateOptions& options) {
    // Navigation without an invoice id leaves the filters and the selection as they were.
    if (options.invoice_id) {
        show_invoice(*options.invoice_id);
    }
}

void InvoicesPage::show_invoice(long long invoice_id) {
    // row_of() finds only listed ids, and a leftover search or date tab could keep the invoice out
    // of the list, so both are reset before the lookup. The tabs are set as well, to agree with
    // date_filter_.
    search_->clear();
    date_filter_ = QStringLiteral("all");
    tabs_->set_current_key(date_filter_);
    apply_filters();
    const std::optional<int> row = model_->row_of(invoice_id);
    // After the warning the page keeps the reset filters and the list they produced.
    if (!row) {
        dialogs::show_warning(QStringLiteral("Invoice Not Found"),
                              QStringLiteral("Invoice #%1 could not be found.\n\nIt may have been deleted, or the "
                                             "database may be out of sync.")
                                  .arg(invoice_id),
                              this);
        return;
    }
    select(*row);
    panel_->select_and_scroll(*row);
}

// ---- actions ----

void InvoicesPage::on_print() {
    const InvoiceListEntry* invoice = selected_entry();
    if (invoice == nullptr) {
        return;
    }
    std::filesystem::path file;
    // Only making the PDF is guarded here. On failure no path has been assigned to file, so the
    // early return leaves nothing to remove.
    try {
        file = core::invoice_pdf::generate_temp_invoice_pdf(invoice_queries::to_header(*invoice),
                                                            invoice_queries::db_get_invoice_items(invoice->id),
                                                            invoice_queries::pdf_company_info(*invoice));
    } catch (const std::exception& e) {
        core::applog::error(LOGGER, std::string("[Invoices] Print: PDF failed: ") + e.what());
        dialogs::show_error(QStringLiteral("PDF Generation Failed"),
                            QStringLiteral("Could not generate PDF:\n%1").arg(QString::fromUtf8(e.what())), this);
        return;
    }
    const core::platform::PrintResult result = core::platform::print_pdf(file);
    // Each outcome but NoPrintCommand breaks out to the removal at the end, so the temporary file
    // goes whether or not printing worked.
    switch (result.outcome) {
    case core::platform::PrintOutcome::Sent:
        core::applog::info(LOGGER, "[Invoices] Sent to the printer: " + result.message);
        break;
    case core::platform::PrintOutcome::NoPrintCommand:
        dialogs::show_warning(QStringLiteral("Print Not Supported"),
                              QStringLiteral("Direct printing needs the CUPS printing system (its lp command), "
                                             "which is not installed.\nUse File > Print in your PDF viewer."),
                              this);
        core::invoice_pdf::open_pdf_in_viewer(file);
        // The viewer reads the file after this returns.
        core::invoice_pdf::schedule_temp_cleanup(file);
        // Returning skips the immediate removal, which could take the file away before the viewer
        // has opened it.
        return;
    case core::platform::PrintOutcome::NoDefaultPrinter:
        dialogs::show_error(QStringLiteral("No Default Printer"),
                            QStringLiteral("No default printer is configured.\nPlease set one in your system's "
                                           "printer settings and try again."),
                            this);
        break;
    case core::platform::PrintOutcome::Failed:
        dialogs::show_error(QStringLiteral("Print Failed"),
                            QStringLiteral("Could not print:\n%1").arg(qs(result.message)), this);
        break;
    }
    // lp has handed the whole file to the print system before it returns.
    remove_quietly(file);
}

void InvoicesPage::on_save_pdf() {
    const InvoiceListEntry* found = selected_entry();
    if (found == nullptr) {
        return;
    }
    // A copy, because the write function below captures the invoice and should not depend on
    // shown_ staying the same while the export runs.
    const InvoiceListEntry invoice = *found;
    exporting::Export request;
    request.dialog.save = true;
    request.dialog.title = QStringLiteral("Save Invoice PDF");
    request.dialog.filter = QStringLiteral("PDF files (*.pdf);;All files (*)");
    request.dialog.default_suffix = QStringLiteral("pdf");
    // Number INV-20260524-000123 proposes Invoice_INV-20260524-000123.pdf; an invoice without a
    // number proposes plain Invoice.pdf.
    request.dialog.proposed_name =
        invoice.invoice_number ? QStringLiteral("Invoice_%1.pdf").arg(number_of(invoice)) : QStringLiteral("Invoice.pdf");
    // The path is a parameter because it is not known yet when the request is put together.
    request.write = [invoice](const std::filesystem::path& path) {
        core::invoice_pdf::generate_invoice_pdf(invoice_queries::to_header(invoice),
                                                invoice_queries::db_get_invoice_items(invoice.id), path,
                                                invoice_queries::pdf_company_info(invoice));
    };
    request.success_title = QStringLiteral("PDF Saved");
    // The %1 is left unfilled here and goes to the export flow as part of the text, as in the
    // failure text below.
    request.success_text = QStringLiteral("Invoice saved:\n%1");
    request.failure_title = QStringLiteral("Save Failed");
    request.failure_text = QStringLiteral("Could not save PDF:\n%1");
    exporting::run(request, this);
}

void InvoicesPage::on_void() {
    const InvoiceListEntry* invoice = selected_entry();
    if (invoice == nullptr) {
        return;
    }
    std::optional<core::invoice_void::VoidResult> result;
    // The try covers both building the dialog and running it, so a refusal thrown from either ends
    // in the same message.
    try {
        VoidInvoiceDialog dialog(this, invoice->id);
        result = dialog.run();
    } catch (const std::exception& refusal) {
        dialogs::show_error(QStringLiteral("Cannot Void Invoice"), QString::fromUtf8(refusal.what()), this);
        return;
    }
    // Without a result there is nothing to report, and the list and details stay as they are.
    if (!result) {
        return;
    }
    // Adds quantities, not lines: restored items of 2 and 3 are reported as 5 units.
    long long units = 0;
    for (const core::invoice_void::RestoredItem& item : result->restored) {
        units += item.quantity;
    }
    dialogs::show_info(QStringLiteral("Invoice Voided"),
                       QStringLiteral("Invoice %1 was voided.\n%2 unit(s) returned to stock.")
                           .arg(qs(result->invoice_number))
                           .arg(units),
                       this);
    // From here on the invoice pointer must not be used, since this call may reset shown_. If the
    // voided invoice drops out of the list, the selection is cleared too and the block below does
    // nothing. If it stays, its details are still the ones loaded before the voiding.
    apply_filters();
    // Still listed (voided ones shown): the fresh entry brings the banner.
    if (const std::optional<int> row = selected_id_ ? model_->row_of(*selected_id_) : std::nullopt) {
        if (const InvoiceListEntry* fresh = model_->entry(*row)) {
            load_details(*fresh);
        }
    }
}

void InvoicesPage::view_customer() {
    // An invoice without a linked customer has nothing to open, so the click is ignored.
    if (!shown_ || !shown_->customer_id) {
        return;
    }
    // Seen from an invoice, the customer is only looked at, not edited.
    CustomerDetailsDialog(this, *shown_->customer_id).exec();
}

} // namespace tallyrook::ui
