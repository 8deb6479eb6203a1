#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "records/customer_fields.h"
#include "records/customers_db.h"
#include "shell/page.h"
#include "widgets/block_record_model.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace tallyrook::ui {

namespace widgets {
class RowTableView;
class TablePanel;
} // namespace widgets

// The customers listed, each with its order count, revenue and last purchase.
// Read a block at a time as rows are shown: a register of 50,000 opens as
// fast as one of 100.
class CustomerTableModel : public widgets::BlockRecordModel<core::customers_db::CustomerListEntry> {
public:
    enum Column { NAME, PHONE, EMAIL, ORDERS, REVENUE, LAST_PURCHASE, STATUS, ACTIONS, COLUMN_COUNT };

    explicit CustomerTableModel(QObject* parent = nullptr);

    // Null when the customer was deleted since the list was read.
    const core::customers_db::CustomerListEntry* customer(int row) const { return entry(row); }
};

// The 'Customers' section: the register's add / edit form at the left, the
// active or archived customers at the right with a search, view / edit /
// archive / restore / delete, and the list's CSV and PDF exports.
class CustomersPage : public Page {
    Q_OBJECT
public:
    static constexpr int SEARCH_DELAY_MS = 300;
    static constexpr int FORM_WIDTH = 310;

    explicit CustomersPage(QWidget* parent = nullptr);
    ~CustomersPage() override;

    // Reads the list afresh (search and archived view as they stand); the selection goes.
    void reload();
    // Fills the form with the customer for editing; nothing when it no longer exists.
    void edit_customer(long long customer_id);
    // The details dialog of the customer, able to hand the customer to the form.
    void open_details(long long customer_id);

    const CustomerTableModel* model() const { return model_; }
    widgets::RowTableView* table() const;
    widgets::TablePanel* table_panel() const { return panel_; }
    std::optional<long long> editing_id() const { return editing_id_; }
    bool showing_archived() const { return show_archived_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build_form(QWidget* panel);
    void build_table();
    QWidget* build_action_bar();

    void on_submit();
    void show_form_error(const core::customer_fields::FieldError& error);
    void clear_form();
    void on_toggle_archived();
    // The search as typed, trimmed; absent when empty.
    std::optional<std::string> search_term() const;
    // Every customer the list shows, read whole for an export.
    std::vector<core::customers_db::CustomerListEntry> listed_customers() const;
    void on_row_clicked(int row);
    void update_action_buttons();
    void on_view_details();
    void on_edit_selected();
    void on_archive_button();
    void on_trash_clicked(int row);
    void delete_customer(const core::customers_db::Customer& customer);

    std::optional<long long> editing_id_;
    std::optional<core::customers_db::CustomerListEntry> selected_;
    bool show_archived_ = false;

    QLineEdit* name_entry_ = nullptr;
    QLineEdit* phone_entry_ = nullptr;
    QLineEdit* email_entry_ = nullptr;
    QLineEdit* address_entry_ = nullptr;
    QPlainTextEdit* notes_edit_ = nullptr;
    QLabel* error_label_ = nullptr;
    QPushButton* submit_button_ = nullptr;
    QPushButton* cancel_button_ = nullptr;

    widgets::TablePanel* panel_ = nullptr;
    QPushButton* toggle_button_ = nullptr;
    QPushButton* view_button_ = nullptr;
    QPushButton* edit_button_ = nullptr;
    QPushButton* archive_button_ = nullptr;
    CustomerTableModel* model_ = nullptr;
};

} // namespace tallyrook::ui
