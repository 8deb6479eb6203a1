#pragma once

#include <optional>
#include <vector>

#include <QString>
#include <QWidget>

#include "records/periods.h"
#include "shell/theme.h"

class QLabel;
class QLineEdit;
class QPushButton;

// The period tabs of the report pages (today, this week, … , custom) with the
// custom range bar. The widget only reports what was chosen, by key and, for
// a custom range, by the two texts typed: turning them into bounds, and
// refusing a bad range, is the core's period resolver's work, whose message
// the page hands back through set_custom_error.
namespace tallyrook::ui::widgets {

struct PeriodTab {
    QString key;
    QString label;
};

// "Today" today, "This Week" week, "This Month" month, "This Year" year,
// "All Time" all, "Custom" custom.
const std::vector<PeriodTab>& period_tabs();

inline const QString CUSTOM_KEY = QStringLiteral("custom");

struct PeriodSwitchLook {
    // A label before the tabs ("Period:"); empty: none.
    QString caption;
    int tab_width = 82; // 0: as wide as the text
    int tab_height = 32;
    int radius = 8;
    int font_px = 11;
    int spacing = 5;
    // Outlined tabs: the current one filled ACCENT, the others transparent
    // with a BORDER outline. Otherwise filled tabs: ACCENT and INPUT.
    bool outlined = true;
    // The custom range bar: its background, its entries' background and width.
    theme::Pair custom_background = theme::INPUT;
    theme::Pair entry_background = theme::PANEL;
    int entry_width = 115;
    int bar_height = 52;
    int apply_height = 30;
    // Whether choosing another tab empties the custom bar's error line.
    bool tab_clears_error = true;
};

class PeriodSwitch : public QWidget {
    Q_OBJECT
public:
    // The custom range bar is made as a child of `bar_parent` (the page lays
    // it out where it belongs) and shown only while the custom tab is current.
    PeriodSwitch(std::vector<PeriodTab> tabs, const QString& initial_key, PeriodSwitchLook look, QWidget* parent,
                 QWidget* bar_parent = nullptr);

    QString current_key() const { return current_; }
    // Makes the key current (and shows or hides the custom bar) without reporting it.
    void set_current_key(const QString& key);

    QWidget* custom_bar() const { return bar_; }
    QLineEdit* from_entry() const { return from_; }
    QLineEdit* to_entry() const { return to_; }
    QPushButton* tab(const QString& key) const;
    QString custom_from() const;
    QString custom_to() const;
    // The custom bar's error line; empty clears it.
    void set_custom_error(const QString& message);
    QString custom_error() const;
    // The period of the two dates typed, from the core's period resolver; its
    // refusal goes into the error line and gives absent. Success clears it.
    std::optional<core::periods::Period> resolve_custom(const QString& from, const QString& to);

Q_SIGNALS:
    // A tab was clicked (also the current one). For custom the bar is shown:
    // the page waits for custom_range_chosen before it changes anything.
    void period_chosen(const QString& key);
    // Apply, or Enter in either date entry: the two texts as typed, trimmed.
    void custom_range_chosen(const QString& from, const QString& to);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build_bar(QWidget* parent);
    void restyle_tabs();
    void choose(const QString& key);
    void apply_custom();

    std::vector<PeriodTab> tabs_;
    std::vector<QPushButton*> buttons_;
    PeriodSwitchLook look_;
    QString current_;
    QWidget* bar_ = nullptr;
    QLineEdit* from_ = nullptr;
    QLineEdit* to_ = nullptr;
    QLabel* error_ = nullptr;
};

} // namespace tallyrook::ui::widgets
