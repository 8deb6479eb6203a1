#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractTableModel>
#include <QObject>
#include <QString>

#include "pages/category_autocomplete.h"
#include "records/products.h"
#include "shell/page.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTimer;

namespace tallyrook::ui {

namespace widgets {
class RowTableView;
class SuggestionPopup;
} // namespace widgets

// The products listed in the table, in display order. Cell texts are made
// only for the rows being painted, so a catalogue of 100,000 products costs
// its reading, not 700,000 formatted strings.
class ProductTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ID, NAME, CATEGORY, BUYING_PRICE, SELLING_PRICE, QUANTITY, CREATED, COLUMN_COUNT };

    explicit ProductTableModel(QObject* parent = nullptr);

    void set_products(std::vector<core::products::Product> products);
    const std::vector<core::products::Product>& products() const { return products_; }
    const core::products::Product& product(int row) const { return products_.at(static_cast<std::size_t>(row)); }

    // The cell text of the table, "ID" … "CREATED".
    static QString cell_text(const core::products::Product& product, int column);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<core::products::Product> products_;
};

// The 'Products' section: a form to add and edit products at the left, the
// catalogue at the right with archive, restore and permanent delete, a search
// over name and category, and the product import.
class ProductsPage : public Page {
    Q_OBJECT
public:
    static constexpr int SEARCH_DELAY_MS = 250;
    static constexpr int SCROLL_DELAY_MS = 80;
    static constexpr int FORM_WIDTH = 290;

    explicit ProductsPage(QWidget* parent = nullptr);
    ~ProductsPage() override;

    // Highlights the product's row and scrolls to it; logs when it is not listed.
    void select_product(long long product_id) override;
    // Highlights the first listed product at or below the threshold (absent:
    // the low-stock level of the settings). The table itself is not filtered.
    void filter_low_stock() override;
    void filter_low_stock(std::optional<long long> threshold);
    // Puts the term into the search box and applies it at once.
    void apply_search(const QString& term) override;
    void open_import_dialog() override;

    // Re-reads the catalogue and shows it (the selection goes, edit mode stays).
    void refresh_table();

    const ProductTableModel* model() const { return model_; }
    widgets::RowTableView* table() const { return table_; }
    CategoryAutocomplete* category_autocomplete() const { return autocomplete_; }
    std::optional<long long> editing_id() const { return editing_id_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build_form(QWidget* panel);
    void build_table(QWidget* panel);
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
    void select_and_scroll(int row);
    void update_action_buttons();
    void on_search_key();
    void on_clear_search();
    void on_import_products();

    std::optional<long long> editing_id_;
    std::optional<core::products::Product> selected_;
    bool show_archived_ = false;
    QString search_term_;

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

    QLabel* table_title_ = nullptr;
    QLabel* count_label_ = nullptr;
    QPushButton* toggle_button_ = nullptr;
    QPushButton* edit_button_ = nullptr;
    QPushButton* archive_button_ = nullptr;
    QLineEdit* search_entry_ = nullptr;
    QTimer* search_timer_ = nullptr;
    QStackedWidget* table_stack_ = nullptr;
    widgets::RowTableView* table_ = nullptr;
    ProductTableModel* model_ = nullptr;
    QWidget* empty_state_ = nullptr;
    QLabel* empty_title_ = nullptr;
    QLabel* empty_subtitle_ = nullptr;
};

} // namespace tallyrook::ui
