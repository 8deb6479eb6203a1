#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "shell/page.h"
#include "shell/theme.h"
#include "storage/settings_rules.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace tallyrook::ui {

// The 'Settings' section: the company profile printed on invoices (with its
// logo), the currency symbol, the low-stock alert level and the appearance
// mode, each card saved on its own and effective at once. Every read and
// write goes through the core's settings; the page only shows and asks.
class SettingsPage : public Page {
    Q_OBJECT
public:
    static constexpr int THUMB_SIZE = 72;
    static constexpr int STATUS_CLEAR_MS = 3500;
    static constexpr int ERROR_CLEAR_MS = 6000;
    // The main window rebuilds the page in the new colours this long after a
    // change of mode, once the click that chose it has been handled.
    static constexpr int THEME_REFRESH_DELAY_MS = 50;

    explicit SettingsPage(QWidget* parent = nullptr);
    ~SettingsPage() override;

    // An edited company field, a logo chosen or removed, a currency picked or
    // an alert level typed that has not been saved.
    bool has_unsaved_changes() const override;
    DiscardQuestion discard_question() const override;

    const std::string& selected_symbol() const { return selected_symbol_; }
    const std::string& pending_logo_reference() const { return pending_logo_; }

private:
    QVBoxLayout* add_card(const QString& name, const QString& title, const QString& explanation);
    void build_company_card();
    void build_logo_picker(QWidget* card, QVBoxLayout* column);
    void build_currency_card();
    void build_threshold_card();
    void build_appearance_card();

    core::settings_rules::CompanyProfile form_profile() const;
    void on_save_company();
    void on_choose_logo();
    void on_remove_logo();
    void update_logo_thumb(const std::optional<std::filesystem::path>& path);
    void select_currency(const std::string& symbol);
    void restyle_currency_buttons();
    void on_apply_currency();
    void on_save_low_stock();
    void on_mode_chosen(theme::Mode mode);
    void restyle_mode_switch();
    void show_status(QLabel* label, const QString& text, const theme::Pair& color, int clear_ms = STATUS_CLEAR_MS);
    // The cards whose edits are not saved, by title.
    std::vector<QString> unsaved_cards() const;

    QWidget* content_ = nullptr;
    QVBoxLayout* cards_ = nullptr;

    QLineEdit* name_entry_ = nullptr;
    QPlainTextEdit* address_box_ = nullptr;
    QLineEdit* phone_entry_ = nullptr;
    QLineEdit* email_entry_ = nullptr;
    QLineEdit* website_entry_ = nullptr;
    QLineEdit* abn_entry_ = nullptr;
    QLabel* logo_box_ = nullptr;
    QLabel* logo_name_ = nullptr;
    QLabel* company_error_ = nullptr;
    QLabel* company_status_ = nullptr;

    std::vector<QPushButton*> currency_buttons_;
    QLabel* currency_status_ = nullptr;

    QLineEdit* threshold_entry_ = nullptr;
    QLabel* threshold_status_ = nullptr;

    QPushButton* light_button_ = nullptr;
    QPushButton* dark_button_ = nullptr;

    // What a save would store, and what is stored: the difference is unsaved work.
    std::string pending_logo_;
    std::string selected_symbol_;
    core::settings_rules::CompanyProfile saved_profile_;
    std::string saved_symbol_;
    QString saved_threshold_;
    // Set once the user has agreed to lose unsaved edits for a change of
    // mode, so the rebuild that follows does not ask again.
    bool leaving_for_theme_ = false;
};

} // namespace tallyrook::ui
