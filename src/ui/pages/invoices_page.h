#pragma once

#include <optional>
#include <string>

#include <QString>

#include "records/invoice_queries.h"
#include "shell/page.h"

class QCheckBox;
class QLineEdit;

namespace tallyrook::ui {

class InvoiceDetailsPanel;
class InvoiceListModel;

namespace widgets {
class PeriodSwitch;
class RowTableView;
class TablePanel;
} // namespace widgets

// The 'Invoices' section: the invoice history at the left (date tabs, a
// search over number, customer and phone applied on every key, and whether
// voided invoices show), the selected invoice at the right with Print, Save
// PDF and Void.
class InvoicesPage : public Page {
    Q_OBJECT
public:
    explicit InvoicesPage(QWidget* parent = nullptr);
    ~InvoicesPage() override;

    // An invoice_id is shown with show_invoice.
    void apply_navigation(const NavigateOptions& options) override;

    // Clears the search, switches to "All", selects the invoice and scrolls
    // to it; "Invoice Not Found" when it is not listed.
    void show_invoice(long long invoice_id);

    const InvoiceListModel* model() const { return model_; }
    widgets::RowTableView* table() const;
    InvoiceDetailsPanel* details() const { return details_; }
    QLineEdit* search_entry() const { return search_; }
    QCheckBox* voided_switch() const { return show_voided_; }
    widgets::PeriodSwitch* date_tabs() const { return tabs_; }
    QString date_filter() const { return date_filter_; }
    std::optional<long long> selected_id() const { return selected_id_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* build_filter_bar();
    void build_list();
    void apply_filters();
    void on_date_tab(const QString& key);
    void select(int row);
    void scroll_into_view(int row);
    void load_details(const core::invoice_queries::InvoiceListEntry& invoice);
    bool on_list_key(int key);
    const core::invoice_queries::InvoiceListEntry* selected_entry() const;

    void on_print();
    void on_save_pdf();
    void on_void();
    // Opens the customer details dialog for the invoice's customer; wired
    // once that dialog exists (its button is hidden until then).
    void view_customer();

    QString date_filter_ = QStringLiteral("all");
    bool include_voided_ = true;
    std::optional<long long> selected_id_;
    // The invoice the details panel shows, as it was when it was selected.
    std::optional<core::invoice_queries::InvoiceListEntry> shown_;

    widgets::PeriodSwitch* tabs_ = nullptr;
    QCheckBox* show_voided_ = nullptr;
    QLineEdit* search_ = nullptr;
    widgets::TablePanel* panel_ = nullptr;
    InvoiceListModel* model_ = nullptr;
    InvoiceDetailsPanel* details_ = nullptr;
};

} // namespace tallyrook::ui
