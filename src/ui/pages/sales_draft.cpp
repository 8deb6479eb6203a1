/*
 * Supplies the sale page with its entry filter for phone text and with the table model for draft
 * lines. Both are stateless helpers: the filter asks the core about each character, and the model
 * only turns line items into cells.
 */
#include "pages/sales_draft.h"

#include "records/customer_fields.h"
#include "storage/currency.h"
#include "storage/text.h"
#include "widgets/text_helpers.h"

namespace tallyrook::ui::sales_draft {

// Only the characters are judged, so an empty or half-typed number is Acceptable too; whether the
// number is complete is settled elsewhere.
QValidator::State PhoneValidator::validate(QString& input, int&) const {
    for (const QChar c : input) {
        if (!core::customer_fields::is_phone_char(c.unicode())) {
            return Invalid;
        }
    }
    return Acceptable;
}

DraftModel* make_draft_model(QObject* parent) {
    using Line = core::sales::LineItem;
    // Each column pairs the text to paint with the raw value behind it: a long name is cut to 30
    // characters in the first and whole in the second, and prices stay numbers in the second.
    widgets::RecordColumns<Line> columns = {
        {QStringLiteral("PRODUCT"), 250,
         [](const Line& line) { return qs(core::text::truncate(line.product_name, PRODUCT_NAME_CHARS)); },
         [](const Line& line) { return qs(line.product_name); }},
        {QStringLiteral("QTY"), 60, [](const Line& line) { return QString::number(line.quantity); },
         [](const Line& line) { return QVariant::fromValue(line.quantity); }},
        {QStringLiteral("UNIT PRICE"), 120, [](const Line& line) { return price(line.unit_price); },
         [](const Line& line) { return line.unit_price; }},
        {QStringLiteral("SUBTOTAL"), 120, [](const Line& line) { return price(line.subtotal); },
         [](const Line& line) { return line.subtotal; }},
    };
    return new DraftModel(std::move(columns), parent);
}

} // namespace tallyrook::ui::sales_draft
