#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "pages/category_autocomplete.h"
#include "records/products.h"
#include "shell/page.h"
#include "widgets/block_record_model.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace tallyrook::ui {

namespace widgets {
class RowTableView;
class SuggestionPopup;
class TablePanel;
} // namespace widgets

// The products listed in the table, in display order, read a block at a
// time as rows are shown: a catalogue of 100,000 opens as fast as one of 100.
class ProductTableModel : public widgets::BlockRecordModel<core::products::Product> {
public:
    enum Column { ID, NAME, CATEGORY, BUYING_PRICE, SELLING_PRICE, QUANTITY, CREATED, COLUMN_COUNT };

    explicit ProductTableModel(QObject* parent = nullptr);

    // Null when the product was deleted since the list was read.
    const core::products::Product* product(int row) const { return entry(row); }
};

// The 'Products' section: a form to add and edit products at the left, the
// catalogue at the right with archive, restore and permanent delete, a search
// over name and category, and the product import.
class ProductsPage : public Page {
    Q_OBJECT
public:
    static constexpr int SEARCH_DELAY_MS = 250;
    static constexpr int FORM_WIDTH = 290;

    explicit ProductsPage(QWidget* parent = nullptr);
    ~ProductsPage() override;

    // In this order: product_id selects the product, show_low_stock the first
    // low-stock one, search_term is applied, open_import_dialog opens the import.
    void apply_navigation(const NavigateOptions& options) override;

    // Highlights the product's row and scrolls to it; logs when it is not listed.
    void select_product(long long product_id);
    // Highlights the first listed product at or below the threshold (absent:
    // the low-stock level of the settings). The table itself is not filtered.
    void filter_low_stock(std::optional<long long> threshold = std::nullopt);
    // Puts the term into the search box and applies it at once.
    void apply_search(const QString& term);
    void open_import_dialog();

    // Re-reads the catalogue and shows it (the selection goes, edit mode stays).
    void refresh_table();

    const ProductTableModel* model() const { return model_; }
    widgets::RowTableView* table() const;
    widgets::TablePanel* table_panel() const { return panel_; }
    CategoryAutocomplete* category_autocomplete() const { return autocomplete_; }
    std::optional<long long> editing_id() const { return editing_id_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build_form(QWidget* panel);
    void build_table();
    void show_search_results();
    void show_listed();
    void reload_categories();

    void on_submit();
    std::optional<core::products::ProductValues> read_form();
    void show_form_error(const QString& message, QLineEdit* focus);
    void on_edit();
    void enter_edit_mode(long long product_id);
    void clear_form();
    void on_archive_button();
    void archive(const core::products::Product& product);
    void restore(const core::products::Product& product);
    void on_toggle_archived();
    void on_delete_clicked(int row);
    void on_row_clicked(int row);
    void select_row(int row);
    void update_action_buttons();
    void on_search(const QString& term);
    void on_import_products();

    std::optional<long long> editing_id_;
    std::optional<core::products::Product> selected_;
    bool show_archived_ = false;
    // Folded names and categories of the products read, once searched.
    // The view's products as last read, and the search keys of the view,
    // read at its first search and kept for every keystroke after it.
    std::vector<long long> listed_ids_;
    std::optional<core::products::ListedKeys> search_keys_;

    QLabel* form_title_ = nullptr;
    QLineEdit* name_entry_ = nullptr;
    QLineEdit* category_entry_ = nullptr;
    QLineEdit* buying_entry_ = nullptr;
    QLineEdit* selling_entry_ = nullptr;
    QLineEdit* quantity_entry_ = nullptr;
    QLabel* error_label_ = nullptr;
    QPushButton* submit_button_ = nullptr;
    QPushButton* secondary_button_ = nullptr;
    CategoryAutocomplete* autocomplete_ = nullptr;

    widgets::TablePanel* panel_ = nullptr;
    QPushButton* toggle_button_ = nullptr;
    QPushButton* edit_button_ = nullptr;
    QPushButton* archive_button_ = nullptr;
    ProductTableModel* model_ = nullptr;
};

} // namespace tallyrook::ui
