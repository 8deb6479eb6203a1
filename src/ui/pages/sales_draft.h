#pragma once

#include <string>
#include <vector>

#include <QString>
#include <QValidator>

#include "records/sales.h"
#include "widgets/record_model.h"

// The Sales page's mobile-number entry filter and its draft table, apart from
// the page's layout. The draft's rules themselves are in the core (records/sale_draft).
namespace tallyrook::ui::sales_draft {

inline constexpr int PRODUCT_NAME_CHARS = 30;

// Refuses any edit (keystroke, paste, deletion) whose resulting text holds a
// character a phone number never has; the text then stays as it was.
class PhoneValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& position) const override;
};

// The draft lines as the table shows them; the page hands the model its
// lines after every change.
using DraftModel = widgets::RecordModel<core::sales::LineItem>;
DraftModel* make_draft_model(QObject* parent);

} // namespace tallyrook::ui::sales_draft
