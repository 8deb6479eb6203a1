#pragma once

#include <vector>

#include <QFrame>

#include "records/invoice_queries.h"

class QPushButton;
class QVBoxLayout;

// The right side of the invoice history: a placeholder while nothing is
// selected, else one invoice with its actions, the void banner when it is
// voided, its information card and its line items.
namespace tallyrook::ui {

namespace widgets {
class RowTableView;
}

class InvoiceDetailsPanel : public QFrame {
    Q_OBJECT
public:
    explicit InvoiceDetailsPanel(QWidget* parent);

    void show_placeholder();
    void show_invoice(const core::invoice_queries::InvoiceListEntry& invoice,
                      const std::vector<core::records::InvoiceLine>& items);
    bool showing_placeholder() const { return placeholder_; }

    // Absent while the placeholder shows (the buttons are rebuilt with each invoice).
    QPushButton* print_button() const { return print_; }
    QPushButton* save_button() const { return save_; }
    QPushButton* void_button() const { return void_; }
    QPushButton* customer_button() const { return customer_; }
    widgets::RowTableView* items_table() const { return items_; }

Q_SIGNALS:
    void print_clicked();
    void save_clicked();
    void void_clicked();
    void customer_clicked();

private:
    void clear();
    void add_banner(const core::invoice_queries::InvoiceListEntry& invoice);
    void add_card(const core::invoice_queries::InvoiceListEntry& invoice);
    void add_items(const std::vector<core::records::InvoiceLine>& items);

    QVBoxLayout* column_ = nullptr;
    QWidget* body_ = nullptr;
    bool placeholder_ = true;
    QPushButton* print_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* void_ = nullptr;
    QPushButton* customer_ = nullptr;
    widgets::RowTableView* items_ = nullptr;
};

} // namespace tallyrook::ui
