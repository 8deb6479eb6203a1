/*
 * Turns amounts and counts into display text, using the core's currency formatters for the digits.
 */
#include "widgets/text_helpers.h"

#include "storage/currency.h"

namespace tallyrook::ui {

QString price(double amount) {
    return qs(core::currency::format_price(amount));
}

QString thousands(long long value) {
    return qs(core::currency::format_thousands(value));
}

QString count_text(long long count, const QString& singular, const QString& plural) {
    // Zero takes the plural too: 0 with "item" gives "0 items".
    const QString noun = count == 1 ? singular : (plural.isEmpty() ? singular + QStringLiteral("s") : plural);
    return thousands(count) + QStringLiteral(" ") + noun;
}

} // namespace tallyrook::ui
