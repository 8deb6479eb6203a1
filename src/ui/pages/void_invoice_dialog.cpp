/*
 * Asks the user to confirm the voiding of one invoice and carries it out when they agree. The
 * constructor loads a preview, from which build() and build_items() lay out the total and the
 * stock lines, and run() then blocks until the dialog closes. Typing in the reason field passes
 * through eventFilter() to update_counter(), which decides whether the void button is enabled.
 * That enabled state is the gate on_void() checks, whether it was reached by a click or by Enter.
 * A successful void stores its result before closing the dialog, while a failure leaves it open
 * with a message.
 */
#include "pages/void_invoice_dialog.h"

#include <algorithm>
#include <exception>

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "shell/dialogs.h"
#include "shell/style.h"
#include "shell/theme.h"
#include "storage/currency.h"
#include "storage/text.h"
#include "widgets/form.h"
#include "widgets/text_helpers.h"

namespace tallyrook::ui {

namespace {

namespace invoice_void = core::invoice_void;

QLabel* text_label(const QString& text, int size, bool bold, const theme::Pair& colour, QWidget* parent) {
    return widgets::make_label(text, style::font(size, bold), colour, parent);
}

} // namespace

VoidInvoiceDialog::VoidInvoiceDialog(QWidget* parent, long long invoice_id)
    : QDialog(parent), invoice_id_(invoice_id), preview_(invoice_void::get_void_preview(invoice_id)) {
    setObjectName(QStringLiteral("void_invoice_dialog"));
    setWindowTitle(QStringLiteral("Void Invoice"));
    setModal(true);
    style::set_background(this, theme::color(theme::APP_BG));
    // Must come before the layout() call below, which returns null until build() has installed the
    // top-level column.
    build();
    // Not resizable: the dialog keeps the size its content asks for.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

int VoidInvoiceDialog::item_box_height(std::size_t items) {
    // No items give 40, four give 160, and five would give 190 but are held at 170, after which
    // the list scrolls. The cast keeps both arguments of std::min the same type.
    return std::min(ITEM_BOX_MAX_HEIGHT, 40 + 30 * static_cast<int>(items));
}

void VoidInvoiceDialog::build() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(0);

    const QString number = qs(preview_.invoice_number);
    QLabel* title = text_label(QStringLiteral("Void invoice %1?").arg(number), 14, true, theme::TEXT, this);
    title->setObjectName(QStringLiteral("void_title"));
    column->addWidget(title);
    column->addSpacing(8);
    QLabel* intro = text_label(QStringLiteral("Total %1. The invoice stays in your records marked VOID and is removed "
                                              "from sales, profit and customer totals. This cannot be undone.")
                                   .arg(price(preview_.total_amount)),
                               11, false, theme::TEXT_MUTED, this);
    intro->setObjectName(QStringLiteral("void_intro"));
    intro->setWordWrap(true);
    intro->setFixedWidth(CONTENT_WIDTH);
    column->addWidget(intro);
    column->addSpacing(14);
    column->addWidget(text_label(QStringLiteral("Stock that will be returned"), 11, true, theme::TEXT, this));
    column->addSpacing(6);
    column->addWidget(build_items());
    column->addSpacing(14);
    column->addWidget(text_label(QStringLiteral("Reason (required)"), 11, true, theme::TEXT, this));
    column->addSpacing(6);
    reason_ = widgets::make_entry(QStringLiteral("e.g. Customer cancelled the order"), 34, this, 8);
    reason_->setObjectName(QStringLiteral("reason_entry"));
    reason_->setFixedWidth(CONTENT_WIDTH);
    // Lets eventFilter() see the field's keys before the field does, both for Enter and for the
    // live count.
    reason_->installEventFilter(this);
    column->addWidget(reason_);
    column->addSpacing(6);

    auto* status = new QHBoxLayout;
    error_ = text_label(QString(), 11, false, theme::DANGER, this);
    error_->setObjectName(QStringLiteral("void_error"));
    error_->setWordWrap(true);
    error_->setFixedWidth(390);
    // Reserves one text line while the label is empty, so a one-line error does not push the
    // buttons down when it appears.
    error_->setMinimumHeight(error_->fontMetrics().lineSpacing());
    counter_ = text_label(QStringLiteral("0/%1").arg(invoice_void::MAX_REASON_LEN), 10, false, theme::TEXT_MUTED, this);
    counter_->setObjectName(QStringLiteral("reason_counter"));
    status->addWidget(error_, 0, Qt::AlignTop);
    status->addStretch(1);
    status->addWidget(counter_, 0, Qt::AlignTop);
    column->addLayout(status);
    column->addSpacing(12);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    widgets::ButtonLook neutral = widgets::neutral_look(8);
    cancel_ = widgets::make_button(QStringLiteral("Cancel"), 110, 34, neutral, this);
    cancel_->setObjectName(QStringLiteral("cancel_button"));
    cancel_->setFont(style::font(12));
    void_ = widgets::make_button(QStringLiteral("Void Invoice"), 130, 34,
                                 widgets::filled_look(theme::DANGER, theme::DANGER_HOVER, 8, true), this);
    void_->setObjectName(QStringLiteral("confirm_void_button"));
    void_->setFont(style::font(12, true));
    // Matches the empty reason the dialog opens with; from here on update_counter() and on_void()
    // manage this state.
    void_->setEnabled(false);
    buttons->addWidget(cancel_);
    buttons->addWidget(void_);
    column->addLayout(buttons);

    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(void_, &QPushButton::clicked, this, &VoidInvoiceDialog::on_void);
}

QWidget* VoidInvoiceDialog::build_items() {
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("void_items"));
    scroll->setFixedSize(ITEM_BOX_WIDTH, item_box_height(preview_.items.size()));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The selector names this object so that the rule does not spread to the labels inside the
    // scroll area.
    scroll->setStyleSheet(QStringLiteral("QScrollArea#void_items { background: %1; border-radius: 8px; }")
                              .arg(theme::color(theme::PANEL).name()));
    QFrame* box = widgets::make_panel(QStringLiteral("void_items_box"), theme::PANEL, 8, scroll);
    auto* lines = new QVBoxLayout(box);
    lines->setContentsMargins(12, 10, 12, 10);
    lines->setSpacing(8);
    if (preview_.items.empty()) {
        lines->addWidget(
            text_label(QStringLiteral("This invoice has no line items."), 11, false, theme::TEXT_MUTED, box));
    }
    for (const invoice_void::VoidPreviewItem& item : preview_.items) {
        auto* line = new QHBoxLayout;
        line->setSpacing(0);
        QString note;
        theme::Pair note_colour = theme::TEXT;
        // Deleted is tested before archived, so a product flagged as both gets the note saying its
        // stock cannot return.
        if (!item.exists) {
            note = QStringLiteral("  (deleted \u2014 cannot return)");
            note_colour = theme::DANGER;
        } else if (item.archived) {
            note = QStringLiteral("  (archived)");
            note_colour = theme::TEXT_MUTED;
        }
        QLabel* name = text_label(qs(item.product_name), 11, false, theme::TEXT, box);
        name->setObjectName(QStringLiteral("void_item_name"));
        // Overrides the label's text-based minimum width, so a long product name is cut short
        // rather than pushing the note and quantity out of the fixed-width box, which has no
        // horizontal scroll bar.
        name->setMinimumWidth(1);
        line->addWidget(name, 1);
        if (!note.isEmpty()) {
            QLabel* noted = text_label(note, 11, false, note_colour, box);
            noted->setObjectName(QStringLiteral("void_item_note"));
            line->addWidget(noted);
        }
        line->addStretch(0);
        // A deleted product still shows its quantity, but muted instead of in the success colour,
        // because that stock is not coming back.
        QLabel* quantity = text_label(QStringLiteral("+%1").arg(item.quantity), 11, true,
                                      item.exists ? theme::SUCCESS : theme::TEXT_MUTED, box);
        quantity->setObjectName(QStringLiteral("void_item_quantity"));
        line->addSpacing(8);
        line->addWidget(quantity);
        lines->addLayout(line);
    }
    lines->addStretch(1);
    // Set once the box has its layout and rows, as QScrollArea expects; the scroll area then owns
    // the box.
    scroll->setWidget(box);
    return scroll;
}

bool VoidInvoiceDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == reason_) {
        if (event->type() == QEvent::KeyPress && is_enter(static_cast<QKeyEvent*>(event)->key())) {
            on_void();
            // Consumes the key, so QDialog's own Enter handling cannot also click a default
            // button.
            return true;
        }
        // The field changes its text on the press, so by the release text() already includes the
        // new character. The event is not consumed here.
        if (event->type() == QEvent::KeyRelease) {
            update_counter();
        }
    }
    return QDialog::eventFilter(watched, event);
}

void VoidInvoiceDialog::update_counter() {
    // Counts the cleaned reason, not the raw text, so the counter can differ from what is visible
    // in the field.
    const std::size_t n = core::text::code_point_count(invoice_void::clean_reason(str(reason_->text())));
    counter_->setText(QStringLiteral("%1/%2").arg(n).arg(invoice_void::MAX_REASON_LEN));
    style::set_text_color(counter_, theme::color(n > invoice_void::MAX_REASON_LEN ? theme::DANGER : theme::TEXT_MUTED));
    const bool acceptable = n >= 1 && n <= invoice_void::MAX_REASON_LEN;
    // Clears the error only when the button goes from disabled to enabled. A refusal shown while
    // the button is enabled therefore stays readable as the user goes on typing.
    if (acceptable && !void_->isEnabled()) {
        error_->clear();
    }
    void_->setEnabled(acceptable);
}

void VoidInvoiceDialog::on_void() {
    // A disabled button cannot be clicked, but Enter in the field still arrives here.
    if (!void_->isEnabled()) {
        error_->setText(QStringLiteral("Please enter a reason for voiding this invoice."));
        return;
    }
    // Blocks a second void while this one runs. On failure update_counter() enables the button
    // again if the reason is still acceptable.
    void_->setEnabled(false);
    try {
        result_ = invoice_void::void_invoice(invoice_id_, str(reason_->text()));
    } catch (const invoice_void::VoidError& refusal) {
        // Has to run before the message is set: re-enabling the button clears the error label,
        // which would wipe the refusal.
        update_counter();
        error_->setText(QString::fromUtf8(refusal.what()));
        return;
    } catch (const std::exception& e) {
        update_counter();
        error_->setText(QStringLiteral("Could not void the invoice; nothing was changed.\n%1").arg(QString::fromUtf8(e.what())));
        return;
    }
    accept();
}

void VoidInvoiceDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    place();
    reason_->setFocus();
}

void VoidInvoiceDialog::place() {
    // The layout fixes the dialog at its size hint, so this is the size it will have on screen.
    const QSize size = sizeHint();
    QWidget* main = dialogs::main_window();
    QRect area;
    if (main != nullptr && main->isVisible()) {
        area = main->frameGeometry();
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
    }
    if (area.isValid()) {
        // Centres on the chosen area: with left 100, width 1200 and a dialog 508 wide, x is 100 +
        // 692 / 2 = 446. A dialog wider than an area starting at 0 would give a negative x, which
        // becomes 0.
        move(std::max(0, area.left() + (area.width() - size.width()) / 2),
             std::max(0, area.top() + (area.height() - size.height()) / 2));
    }
}

std::optional<invoice_void::VoidResult> VoidInvoiceDialog::run() {
    dialogs::announce_open(this);
    exec();
    // The outcome is read from result_ rather than from exec()'s return code; it is filled only
    // when void_invoice() returns normally.
    return result_;
}

} // namespace tallyrook::ui
