#pragma once

#include <optional>

#include <QDialog>

#include "records/invoice_void.h"

class QLabel;
class QLineEdit;
class QPushButton;

// The confirmation before a whole invoice is voided: its number and total,
// the stock each item gives back (and which cannot), and a required reason.
// The void itself is the core's; a refusal shows in the dialog's error line
// and the dialog stays open.
namespace tallyrook::ui {

class VoidInvoiceDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int CONTENT_WIDTH = 460;
    static constexpr int ITEM_BOX_WIDTH = 444;
    static constexpr int ITEM_BOX_MAX_HEIGHT = 170;

    // Reads the void preview; its refusal (the invoice no longer exists) is
    // thrown to the caller and the dialog is never shown.
    VoidInvoiceDialog(QWidget* parent, long long invoice_id);

    // Shows the dialog, waits until it closes, and returns the void's result;
    // absent when it was cancelled or closed.
    std::optional<core::invoice_void::VoidResult> run();

    // The item box's height for a number of items: 40 + 30 each, at most 170.
    static int item_box_height(std::size_t items);

    QLineEdit* reason_entry() const { return reason_; }
    QPushButton* void_button() const { return void_; }
    QPushButton* cancel_button() const { return cancel_; }
    QLabel* error_label() const { return error_; }
    QLabel* counter_label() const { return counter_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build();
    QWidget* build_items();
    void update_counter();
    void on_void();
    void place();

    long long invoice_id_;
    core::invoice_void::VoidPreview preview_;
    std::optional<core::invoice_void::VoidResult> result_;
    QLineEdit* reason_ = nullptr;
    QLabel* error_ = nullptr;
    QLabel* counter_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* void_ = nullptr;
};

} // namespace tallyrook::ui
