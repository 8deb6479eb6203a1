/*
 * Prepares a drawn logo and a full company profile in the current data folder, then takes three
 * pictures of the Settings page in each mode: as opened, after wrong input, and scrolled to the
 * end. Logo and profile are stored before the first window is built, so that the page finds them
 * when it loads. The wrong values stay in the fields for the last two pictures and are replaced
 * before the window closes.
 */
#pragma once

// The Settings page for page_shots: filled in, with a logo, scrolled to the
// top and to the bottom, an inline error shown, in both appearance modes.

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QString>

#include <filesystem>

#include "documents/image.h"
#include "documents/logo.h"
#include "pages/settings_page.h"
#include "shell/main_window.h"
#include "shell/theme.h"
#include "storage/config.h"
#include "storage/paths.h"
#include "storage/settings_rules.h"

namespace shots {

template <class Settle, class Save> bool settings_page_shots(const QString& folder, Settle settle, Save save) {
    namespace fs = std::filesystem;
    namespace ui = tallyrook::ui;
    namespace image = tallyrook::core::image;
    // A wide blue mark with a transparent margin, as an uploaded logo.
    image::Image mark{600, 240, std::vector<std::uint8_t>(600 * 240 * 4, 0)};
    // Leaves 40 rows above and below and 30 columns at each side as they were filled: zero, alpha
    // included, so transparent.
    for (int y = 40; y < 200; ++y) {
        for (int x = 30; x < 570; ++x) {
            std::uint8_t* p = mark.pixel(x, y);
            // Integer division makes bands 40 pixels wide: x = 30 to 39 is blue, 40 to 79 orange,
            // 80 to 119 blue again.
            const bool stripe = (x / 40) % 2 == 0;
            p[0] = stripe ? 31 : 240;
            p[1] = stripe ? 106 : 160;
            p[2] = stripe ? 165 : 20;
            p[3] = 255;
        }
    }
    const fs::path upload = tallyrook::core::paths::data_dir() / "upload.png";
    image::write_png(mark, upload);
    tallyrook::core::logo::copy_logo_to_assets(upload);
    // The profile names the logo as company_logo.png and not by the name of the upload, so the
    // copy into the assets comes first.
    tallyrook::core::settings_rules::save_company_profile(
        {"Nord Cafe & Bakery \u09A8\u09B0\u09CD\u09A1", "House 12, Road 7, Dhanmondi\nDhaka 1205", "+880 (17) 000-000/1",
         "hello@nordcafe.com.bd", "www.nordcafe.com.bd", "TRAD/DNCC/012345/2026", "company_logo.png"});
    bool ok = true;
    for (ui::theme::Mode mode : {ui::theme::Mode::Light, ui::theme::Mode::Dark}) {
        const QString suffix = mode == ui::theme::Mode::Light ? QStringLiteral("light") : QStringLiteral("dark");
        ui::theme::save_to_config(mode);
        ui::App window;
        window.show();
        settle(300);
        window.show_section(QStringLiteral("Settings"));
        settle(300);
        ok &= save(&window, folder, QStringLiteral("settings_top_") + suffix);
        auto* page = window.current_page();
        // An address without a dot in its domain, to give the company form something to refuse.
        page->findChild<QLineEdit*>(QStringLiteral("company_email"))->setText(QStringLiteral("hello@nordcafe"));
        page->findChild<QPushButton*>(QStringLiteral("save_company_button"))->click();
        page->findChild<QPushButton*>(QStringLiteral("currency_2"))->click();
        // Letters where a number belongs, so the threshold's own save button has something to
        // refuse as well.
        page->findChild<QLineEdit*>(QStringLiteral("threshold_entry"))->setText(QStringLiteral("abc"));
        page->findChild<QPushButton*>(QStringLiteral("save_threshold_button"))->click();
        settle(100);
        ok &= save(&window, folder, QStringLiteral("settings_error_") + suffix);
        auto* scroll = page->findChild<QScrollArea*>(QStringLiteral("settings_scroll"));
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        settle(200);
        ok &= save(&window, folder, QStringLiteral("settings_bottom_") + suffix);
        // Nothing of this is to be kept: the next window must not ask.
        page->findChild<QLineEdit*>(QStringLiteral("company_email"))->setText(QStringLiteral("hello@nordcafe.com.bd"));
        page->findChild<QPushButton*>(QStringLiteral("currency_3"))->click();
        page->findChild<QLineEdit*>(QStringLiteral("threshold_entry"))->setText(QStringLiteral("5"));
    }
    return ok;
}

} // namespace shots
