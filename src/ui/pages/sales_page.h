#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pages/sales_draft.h"
#include "records/customers_db.h"
#include "records/sale_draft.h"
#include "records/sales.h"
#include "shell/page.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTimer;

namespace tallyrook::ui {

namespace widgets {
class RowTableView;
class SuggestionPopup;
} // namespace widgets


// The point of sale: a customer picked from the register or typed in, products
// added one at a time through a search with suggestions, and the draft invoice
// on the right with its delivery charge and total. "Complete Sale" stores the
// draft in one transaction and opens the new invoice as a PDF. The draft lives
// only here; the main window asks before a section switch discards it.
class SalesPage : public Page {
    Q_OBJECT
public:
    static constexpr int POPUP_MAX_ROWS = 6;
    static constexpr int POPUP_ROW_HEIGHT = 28;

    explicit SalesPage(QWidget* parent = nullptr);
    ~SalesPage() override;

    // True with at least one draft line or any non-blank text in Customer
    // Name, Mobile Number or Address; the delivery charge and the customer
    // search text do not count.
    bool has_unsaved_changes() const override;
    DiscardQuestion discard_question() const override;

    const std::vector<core::sales::LineItem>& draft_lines() const { return draft_.lines(); }
    std::optional<long long> selected_customer_id() const { return selected_customer_id_; }
    widgets::SuggestionPopup* product_popup() const { return product_popup_; }
    widgets::SuggestionPopup* customer_popup() const { return customer_popup_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build_header();
    QWidget* build_form_panel(QWidget* parent);
    QWidget* build_invoice_panel(QWidget* parent);

    void load_products();
    void load_customers();

    void filter_products();
    void filter_customers();
    void accept_product(int row);
    void accept_customer(int row);
    // Not select_product: that name is the navigation hook of Page, by id.
    void choose_product(const core::sales::SellableProduct& product);
    void clear_product_form();
    void clear_customer();
    void show_product_info(const QString& text, const char* palette_name);
    void set_error(const QString& message, QWidget* focus = nullptr);

    void add_item();
    void remove_selected();
    void rebuild_table();
    double delivery_charge() const;
    void recompute_total();

    std::optional<core::sale_draft::SaleCustomer> validate_customer();
    void complete_sale();
    void show_invoice_after_sale(long long invoice_id, std::size_t line_count, double total);
    void show_confirmation(const std::string& invoice_number, double total);
    bool shows_chosen_product() const;
    void clear_all();

    // Page state.
    core::sale_draft::SaleDraft draft_;
    std::optional<core::sales::SellableProduct> selected_product_;
    std::optional<int> selected_line_;
    std::optional<long long> selected_customer_id_;
    std::vector<core::sales::SellableProduct> products_;
    // fold of each product name, computed once per load: a keystroke only scans these.
    std::vector<std::string> product_keys_;
    std::vector<int> product_matches_;
    std::vector<core::customers_db::CustomerSearchEntry> customers_;
    std::vector<std::string> customer_keys_;
    std::vector<int> customer_matches_;

    QLineEdit* customer_search_ = nullptr;
    QLineEdit* customer_name_ = nullptr;
    QLineEdit* customer_phone_ = nullptr;
    QLineEdit* customer_address_ = nullptr;
    QLineEdit* product_search_ = nullptr;
    QLineEdit* quantity_ = nullptr;
    QLineEdit* delivery_ = nullptr;
    QLabel* product_info_ = nullptr;
    QLabel* error_line_ = nullptr;
    QLabel* line_count_ = nullptr;
    QScrollArea* form_scroll_ = nullptr;
    QLabel* add_item_section_ = nullptr;
    // The note after a sale, shown for a few seconds.
    QLabel* confirmation_ = nullptr;
    QTimer* confirmation_timer_ = nullptr;
    QLabel* total_ = nullptr;
    QPushButton* clear_all_button_ = nullptr;
    QPushButton* add_item_button_ = nullptr;
    QPushButton* clear_form_button_ = nullptr;
    QPushButton* remove_button_ = nullptr;
    QPushButton* complete_button_ = nullptr;
    QStackedWidget* lines_stack_ = nullptr;
    QLabel* empty_label_ = nullptr;
    widgets::RowTableView* table_ = nullptr;
    sales_draft::DraftModel* model_ = nullptr;
    widgets::SuggestionPopup* product_popup_ = nullptr;
    widgets::SuggestionPopup* customer_popup_ = nullptr;
};

} // namespace tallyrook::ui
