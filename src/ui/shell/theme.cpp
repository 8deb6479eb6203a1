/*
 * Keeps the appearance mode in force and resolves (light, dark) pairs, or their names, into
 * colours for it. A switch runs in a fixed order: the mode is stored, the application palette is
 * rebuilt from it, then the listeners run, so a listener that resolves colours already gets the
 * new ones. Resolved colours are plain values, so whoever holds one must resolve it again after a
 * switch. Reading the settings yields a mode without putting it in force. The mode and the
 * listener list are globals without a lock, so calls belong on the GUI thread.
 */
#include "shell/theme.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include <QGuiApplication>
#include <QPalette>
#include <QPointer>

#include "storage/config.h"

namespace tallyrook::ui::theme {

namespace {

struct NamedPair {
    std::string_view name;
    Pair pair;
};

// Searched from the top by find(), which hands out pointers into this table; they stay valid for
// the whole run. Names match exactly, case included.
constexpr NamedPair PALETTE[] = {
    {"APP_BG", APP_BG},
    {"PANEL", PANEL},
    {"CARD", CARD},
    {"CARD_ALT", CARD_ALT},
    {"INPUT", INPUT},
    {"HOVER_NEUTRAL", HOVER_NEUTRAL},
    {"TABLE_HDR", TABLE_HDR},
    {"ROW_ODD", ROW_ODD},
    {"ROW_EVEN", ROW_EVEN},
    {"ROW_SELECT", ROW_SELECT},
    {"ROW_SELECT_ALT", ROW_SELECT_ALT},
    {"ROW_HOVER", ROW_HOVER},
    {"TEXT", TEXT},
    {"TEXT_MUTED", TEXT_MUTED},
    {"TEXT_NAV", TEXT_NAV},
    {"TEXT_FAINT", TEXT_FAINT},
    {"BORDER", BORDER},
    {"BORDER_SOFT", BORDER_SOFT},
    {"ACCENT", ACCENT},
    {"ACCENT_HOVER", ACCENT_HOVER},
    {"ACCENT_DEEP", ACCENT_DEEP},
    {"ICON_BLUE", ICON_BLUE},
    {"SIDEBAR_ACTIVE", SIDEBAR_ACTIVE},
    {"SUCCESS", SUCCESS},
    {"DANGER", DANGER},
    {"DANGER_HOVER", DANGER_HOVER},
    {"WARNING", WARNING},
    {"WARNING_DEEP", WARNING_DEEP},
    {"ARCHIVE", ARCHIVE},
    {"SUCCESS_BG", SUCCESS_BG},
    {"DANGER_BG", DANGER_BG},
    {"DANGER_BG_ALT", DANGER_BG_ALT},
    {"WARNING_BG", WARNING_BG},
    {"CAT_BLUE", CAT_BLUE},
    {"KPI_PURPLE", KPI_PURPLE},
    {"KPI_GREEN", KPI_GREEN},
    {"KPI_ORANGE", KPI_ORANGE},
    {"KPI_TEAL", KPI_TEAL},
    {"ERROR_ROW", ERROR_ROW},
    {"WARN_ROW", WARN_ROW},
    {"GREEN", GREEN},
    {"GREEN_HOVER", GREEN_HOVER},
    {"EMERALD", EMERALD},
    {"EMERALD_HOVER", EMERALD_HOVER},
    {"FOREST", FOREST},
    {"FOREST_HOVER", FOREST_HOVER},
    {"VIOLET", VIOLET},
    {"VIOLET_HOVER", VIOLET_HOVER},
    {"VIOLET_SOFT", VIOLET_SOFT},
    {"BLUE", BLUE},
    {"CYAN", CYAN},
    {"RED_HOVER", RED_HOVER},
    {"AMBER_HOVER", AMBER_HOVER},
    {"DARK_RED", DARK_RED},
    {"DARK_RED_HOVER", DARK_RED_HOVER},
    {"SLATE", SLATE},
    {"SLATE_HOVER", SLATE_HOVER},
    {"ACCENT_BRIGHT_HOVER", ACCENT_BRIGHT_HOVER},
    {"HEADER_GREY", HEADER_GREY},
    {"SCROLL_HANDLE", SCROLL_HANDLE},
    {"SCROLL_HANDLE_HOVER", SCROLL_HANDLE_HOVER},
    {"INDIGO", INDIGO},
    {"WHITE", WHITE},
    {"AMBER", AMBER},
    {"BELL_OPEN", BELL_OPEN},
    {"OUT_CHIP_BG", OUT_CHIP_BG},
    {"LOW_CHIP_BG", LOW_CHIP_BG},
};

struct Registration {
    ListenerId id;
    Listener callback;
    // A null QPointer means either "no owner given" or "owner destroyed"; this flag, set at
    // registration, tells the two apart.
    bool owned;
    QPointer<QObject> owner;
};

Mode g_mode = DEFAULT_MODE;
std::vector<Registration> g_listeners;
// Counts up from 1 and is not reset, so an id is not reused after its registration ends.
ListenerId g_next_id = 1;

// Qt's own widgets (scroll bars, native message boxes, menus, text cursors)
// draw from the application palette, so it follows the mode too; otherwise
// they would stay light on a dark window.
void apply_application_palette() {
    // Without an application object there is no palette to set, yet the mode itself still changes
    // and color() follows it.
    if (QGuiApplication::instance() == nullptr) {
        return;
    }
    QPalette p;
    const QColor text = color(TEXT);
    const QColor muted = color(TEXT_MUTED);
    p.setColor(QPalette::Window, color(APP_BG));
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, color(PANEL));
    p.setColor(QPalette::AlternateBase, color(ROW_EVEN));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::PlaceholderText, muted);
    p.setColor(QPalette::Button, color(INPUT));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, QColor("#ffffff"));
    p.setColor(QPalette::Highlight, color(ACCENT));
    // White suits both modes because ACCENT, the highlight behind it, has the same value in both.
    p.setColor(QPalette::HighlightedText, QColor("#ffffff"));
    p.setColor(QPalette::ToolTipBase, color(CARD_ALT));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Link, color(ICON_BLUE));
    p.setColor(QPalette::Light, color(CARD_ALT));
    p.setColor(QPalette::Midlight, color(HOVER_NEUTRAL));
    p.setColor(QPalette::Mid, color(BORDER));
    p.setColor(QPalette::Dark, color(BORDER_SOFT));
    p.setColor(QPalette::Shadow, QColor(0, 0, 0, 90));
    // setColor() without a group writes every group, the disabled one included, so this muted
    // override has to come after the calls above.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, role, muted);
    }
    QGuiApplication::setPalette(p);
}

} // namespace

Mode normalize(std::string_view text) {
    // The cast matters: isspace() is undefined for a negative char, which a non-ASCII byte can be.
    auto is_space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && is_space(text.front())) {
        text.remove_prefix(1);
    }
    // The first character left decides alone: "  light" gives Light, while "dark", "1" and an
    // empty text give Dark.
    return (!text.empty() && (text.front() == 'l' || text.front() == 'L')) ? Mode::Light : Mode::Dark;
}

const char* mode_name(Mode mode) {
    // The saved form of a mode; normalize() reads it back by its first letter, so the two must
    // stay in step.
    return mode == Mode::Light ? "Light" : "Dark";
}

Mode current_mode() {
    return g_mode;
}

QColor color(const Pair& pair) {
    return QColor(QLatin1String(g_mode == Mode::Light ? pair.light : pair.dark));
}

const Pair* find(std::string_view name) {
    for (const auto& entry : PALETTE) {
        if (entry.name == name) {
            return &entry.pair;
        }
    }
    return nullptr;
}

// The palette is tried first: in dark mode "TEXT" gives #ffffff, while "#123456" is no palette
// name and goes to QColor to parse. Text that QColor cannot parse yields an invalid colour. The
// size is passed along because a string_view need not end in a null character.
QColor color(std::string_view value) {
    if (const Pair* pair = find(value)) {
        return color(*pair);
    }
    return QColor(QLatin1String(value.data(), static_cast<qsizetype>(value.size())));
}

QString hex(const Pair& pair) {
    return color(pair).name(QColor::HexRgb);
}

ListenerId on_theme_change(Listener callback, QObject* owner) {
    const ListenerId id = g_next_id++;
    g_listeners.push_back({id, std::move(callback), owner != nullptr, owner});
    return id;
}

void unsubscribe(ListenerId id) {
    auto it = std::find_if(g_listeners.begin(), g_listeners.end(), [id](const auto& r) { return r.id == id; });
    // Erasing keeps the order of the remaining registrations, which is the order apply() calls
    // them in.
    if (it != g_listeners.end()) {
        g_listeners.erase(it);
    }
}

void apply(Mode mode) {
    g_mode = mode;
    apply_application_palette();
    // A listener may subscribe or unsubscribe while we iterate: work on a copy
    // taken before the first call.
    const std::vector<Registration> snapshot = g_listeners;
    for (const auto& registration : snapshot) {
        // Checked right before each call, and the copied QPointers still track their owners, so an
        // owner destroyed by an earlier listener in this same round is skipped too.
        if (registration.owned && registration.owner.isNull()) {
            unsubscribe(registration.id);
            continue;
        }
        try {
            registration.callback();
        } catch (...) {
            unsubscribe(registration.id);
        }
    }
}

Mode load_from_config() {
    try {
        const core::config::Settings settings = core::config::load();
        auto it = settings.find("theme");
        if (it == settings.end() || it->is_null()) {
            return DEFAULT_MODE;
        }
        // A value that is not a string is judged by its JSON text, so true becomes "true" and
        // gives Dark. The temporary string outlives the call, and normalize() keeps no view of it.
        return normalize(it->is_string() ? it->get<std::string>() : it->dump());
    } catch (...) {
        return DEFAULT_MODE;
    }
}

void save_to_config(Mode mode) {
    try {
        core::config::update([mode](core::config::Settings& settings) { settings["theme"] = mode_name(mode); });
    } catch (...) {
        // The mode stays applied for this run; the file keeps its old value.
    }
}

void apply_and_save(Mode mode) {
    // Applied first, so the new mode shows even when saving fails.
    apply(mode);
    save_to_config(mode);
}

} // namespace tallyrook::ui::theme
