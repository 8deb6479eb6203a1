/*
 * Builds a row of period tabs and a separate bar for typing a custom range, and reports choices by
 * signal. A tab click goes through choose, which updates the current key, the bar and the tab
 * styles before it emits; set_current_key does the same update silently. Apply and Enter both end
 * in apply_custom, which sends the two trimmed texts on unchecked. A listener can pass them to
 * resolve_custom, which returns the period and fills or clears the error line.
 */
#include "widgets/period_switch.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "shell/style.h"
#include "widgets/form.h"
#include "widgets/text_helpers.h"

namespace tallyrook::ui::widgets {

const std::vector<PeriodTab>& period_tabs() {
    static const std::vector<PeriodTab> tabs = {
        {QStringLiteral("today"), QStringLiteral("Today")},    {QStringLiteral("week"), QStringLiteral("This Week")},
        {QStringLiteral("month"), QStringLiteral("This Month")}, {QStringLiteral("year"), QStringLiteral("This Year")},
        {QStringLiteral("all"), QStringLiteral("All Time")},   {CUSTOM_KEY, QStringLiteral("Custom")},
    };
    return tabs;
}

// The initial key is not checked against the tabs: one that matches none leaves every tab in its
// ordinary style. The tabs must be built before restyle_tabs runs, since it reads a button for
// each of them.
PeriodSwitch::PeriodSwitch(std::vector<PeriodTab> tabs, const QString& initial_key, PeriodSwitchLook look,
                           QWidget* parent, QWidget* bar_parent)
    : QWidget(parent), tabs_(std::move(tabs)), look_(std::move(look)), current_(initial_key) {
    setObjectName(QStringLiteral("period_switch"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(look_.spacing);
    if (!look_.caption.isEmpty()) {
        QLabel* caption = make_label(look_.caption, style::font(look_.font_px), theme::TEXT_MUTED, this);
        row->addWidget(caption);
        row->addSpacing(4);
    }
    for (const PeriodTab& tab : tabs_) {
        auto* button = new QPushButton(tab.label, this);
        button->setObjectName(QStringLiteral("period_") + tab.key);
        button->setFont(style::font(look_.font_px));
        button->setFixedHeight(look_.tab_height);
        if (look_.tab_width > 0) {
            button->setFixedWidth(look_.tab_width);
        }
        button->setCursor(Qt::PointingHandCursor);
        // The key is captured by value because the lambda outlives this loop's tab reference.
        connect(button, &QPushButton::clicked, this, [this, key = tab.key] { choose(key); });
        row->addWidget(button);
        // Keeps buttons_ in step with tabs_: the same index names a tab and its button, which
        // restyle_tabs and tab() rely on.
        buttons_.push_back(button);
    }
    row->addStretch(1);
    // Without a bar_parent the bar becomes a sibling of this widget, not a child, so hiding or
    // laying out the switch does not affect it.
    build_bar(bar_parent != nullptr ? bar_parent : parent);
    restyle_tabs();
}

void PeriodSwitch::build_bar(QWidget* parent) {
    bar_ = new QWidget(parent);
    bar_->setObjectName(QStringLiteral("custom_range_bar"));
    bar_->setFixedHeight(look_.bar_height);
    style::set_background(bar_, theme::color(look_.custom_background));
    auto* row = new QHBoxLayout(bar_);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(8);
    const auto add_entry = [&](const QString& caption, const QString& name) {
        row->addWidget(make_label(caption, style::font(look_.font_px), theme::TEXT_MUTED, bar_));
        QLineEdit* entry = make_entry(QStringLiteral("YYYY-MM-DD"), 30, bar_, 6);
        entry->setObjectName(name);
        entry->setFixedWidth(look_.entry_width);
        // Appended after the sheet from make_entry: of two rules with the same selector the later
        // one wins, so this background replaces the INPUT fill while border, padding and focus
        // colour stay.
        entry->setStyleSheet(entry->styleSheet() + QStringLiteral("QLineEdit { background: %1; }")
                                                       .arg(theme::hex(look_.entry_background)));
        // From here on the entry's events pass through eventFilter, even before from_ or to_ is
        // assigned; until then they match neither pointer and go on to the base class.
        entry->installEventFilter(this);
        row->addWidget(entry);
        return entry;
    };
    from_ = add_entry(QStringLiteral("From:"), QStringLiteral("custom_from"));
    row->addSpacing(4);
    to_ = add_entry(QStringLiteral("To:"), QStringLiteral("custom_to"));
    auto* apply = make_button(QStringLiteral("Apply"), 72, look_.apply_height, filled_look(theme::ACCENT, theme::ACCENT_DEEP, 8), bar_);
    apply->setObjectName(QStringLiteral("custom_apply"));
    connect(apply, &QPushButton::clicked, this, &PeriodSwitch::apply_custom);
    row->addWidget(apply);
    error_ = make_label(QString(), style::font(look_.font_px), theme::DANGER, bar_);
    error_->setObjectName(QStringLiteral("custom_error"));
    row->addWidget(error_, 1);
    bar_->setVisible(current_ == CUSTOM_KEY);
}

void PeriodSwitch::restyle_tabs() {
    for (std::size_t i = 0; i < tabs_.size(); ++i) {
        const bool current = tabs_[i].key == current_;
        QPushButton* button = buttons_[i];
        if (look_.outlined) {
            // The current tab gets one more rule after the outline style, which fills it with
            // ACCENT; the others keep the outline style alone.
            button->setStyleSheet(style::outline_button_style(
                theme::color(current ? theme::ACCENT : theme::BORDER), theme::color(current ? theme::ACCENT_DEEP : theme::INPUT),
                theme::color(theme::TEXT), look_.radius) +
                                  (current ? QStringLiteral("QPushButton { background: %1; }").arg(theme::hex(theme::ACCENT))
                                           : QString()));
        } else {
            button->setStyleSheet(style::button_style(theme::color(current ? theme::ACCENT : theme::INPUT),
                                                      theme::color(current ? theme::ACCENT_DEEP : theme::BORDER),
                                                      theme::color(theme::TEXT), look_.radius));
        }
        button->setProperty("current", current);
    }
}

void PeriodSwitch::set_current_key(const QString& key) {
    current_ = key;
    bar_->setVisible(key == CUSTOM_KEY);
    restyle_tabs();
}

// Gives null for a key that no tab has, so callers must check; with duplicate keys the first tab
// wins.
QPushButton* PeriodSwitch::tab(const QString& key) const {
    for (std::size_t i = 0; i < tabs_.size(); ++i) {
        if (tabs_[i].key == key) {
            return buttons_[i];
        }
    }
    return nullptr;
}

QString PeriodSwitch::custom_from() const {
    return from_->text().trimmed();
}

QString PeriodSwitch::custom_to() const {
    return to_->text().trimmed();
}

void PeriodSwitch::set_custom_error(const QString& message) {
    error_->setText(message);
}

QString PeriodSwitch::custom_error() const {
    return error_->text();
}

// Works on the texts passed in, not on the entries, so a caller can also resolve a range from
// elsewhere; the error line is rewritten on each call.
std::optional<core::periods::Period> PeriodSwitch::resolve_custom(const QString& from, const QString& to) {
    auto [period, refused] = core::periods::resolve_custom(str(from), str(to));
    set_custom_error(refused ? qs(*refused) : QString());
    return period;
}

void PeriodSwitch::choose(const QString& key) {
    set_current_key(key);
    if (key != CUSTOM_KEY && look_.tab_clears_error) {
        set_custom_error(QString());
    }
    // Emitted last, so a directly connected slot already sees the new key and bar, and an error it
    // sets is not wiped here.
    Q_EMIT period_chosen(key);
}

void PeriodSwitch::apply_custom() {
    // Cleared before the signal, not after: a slot that refuses the range during the emit writes
    // its message here, and it has to remain.
    set_custom_error(QString());
    Q_EMIT custom_range_chosen(custom_from(), custom_to());
}

bool PeriodSwitch::eventFilter(QObject* watched, QEvent* event) {
    // The type test comes before the cast, as only a key event may be read as a QKeyEvent.
    // Returning true stops the key there, so neither the entry nor a dialog's default button acts
    // on the same Enter.
    if ((watched == from_ || watched == to_) && event->type() == QEvent::KeyPress &&
        is_enter(static_cast<QKeyEvent*>(event)->key())) {
        apply_custom();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tallyrook::ui::widgets
