#pragma once

#include <functional>
#include <optional>

#include <QDialog>

#include "documents/customer_export.h"
#include "records/customers_db.h"
#include "widgets/record_model.h"

class QPushButton;

namespace tallyrook::ui {

namespace widgets {
class RowTableView;
} // namespace widgets

// A customer's purchase history, newest first, voided invoices included.
class CustomerHistoryModel : public widgets::RecordModel<core::customers_db::CustomerInvoice> {
public:
    enum Column { NUMBER, DATE, ITEMS, TOTAL, TAG, COLUMN_COUNT };

    explicit CustomerHistoryModel(QObject* parent = nullptr);

    static bool is_void(const core::customers_db::CustomerInvoice& invoice) { return invoice.status == "VOIDED"; }
};

// One customer's profile: details, the figures over its active invoices, the
// purchase history and its PDF. It reads the customer once, when built; a
// customer that no longer exists gives a dialog that never shows.
//
// Opened from the Customers page with an edit callback and from an invoice
// without one, which leaves out the "Edit Customer" button:
//   CustomerDetailsDialog(this, customer_id).exec();
class CustomerDetailsDialog : public QDialog {
    Q_OBJECT
public:
    // Receives the customer's id once "Edit Customer" has closed the dialog.
    using EditCallback = std::function<void(long long customer_id)>;

    static constexpr int WIDTH = 820;
    static constexpr int HEIGHT = 610;
    static constexpr int HISTORY_HEIGHT = 130;

    CustomerDetailsDialog(QWidget* parent, long long customer_id, EditCallback on_edit = {});
    ~CustomerDetailsDialog() override;

    // Whether the customer existed when the dialog was built.
    bool found() const { return profile_.has_value(); }
    const std::optional<core::customer_export::Profile>& profile() const { return profile_; }
    const CustomerHistoryModel* history_model() const { return history_; }

    // Returns Rejected at once, without showing anything, when the customer was not found.
    int exec() override;
    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    QWidget* build_info_band();
    QWidget* build_cards();
    QWidget* build_history();
    QWidget* build_footer();
    void place_over_parent();

    void on_edit();
    void on_export_pdf();

    long long customer_id_;
    EditCallback on_edit_;
    std::optional<core::customer_export::Profile> profile_;
    CustomerHistoryModel* history_ = nullptr;
};

} // namespace tallyrook::ui
