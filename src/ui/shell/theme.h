#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include <QColor>
#include <QString>

class QObject;

// The colour palette and the two appearance modes. Every colour is a (light,
// dark) pair; widgets resolve a pair for the mode in force through color().
namespace tallyrook::ui::theme {

enum class Mode { Light, Dark };

inline constexpr Mode DEFAULT_MODE = Mode::Dark;

struct Pair {
    const char* light;
    const char* dark;
};

// Window and page background.
inline constexpr Pair APP_BG{"#eef1f7", "#13152a"};
// Cards, table panels, loading overlay.
inline constexpr Pair PANEL{"#ffffff", "#1e2235"};
// Page header bars, sidebar.
inline constexpr Pair CARD{"#ffffff", "#1a1d2e"};
// Tooltip background, hover of clickable cards.
inline constexpr Pair CARD_ALT{"#f3f6fb", "#252840"};
// Entry fields, neutral buttons, unselected segments.
inline constexpr Pair INPUT{"#e9edf5", "#2a2d3e"};
// Sidebar hover and separator line.
inline constexpr Pair HOVER_NEUTRAL{"#dfe4ee", "#2a2d3e"};
inline constexpr Pair TABLE_HDR{"#dce6f5", "#0f2550"};
inline constexpr Pair ROW_ODD{"#ffffff", "#1a1d2e"};
inline constexpr Pair ROW_EVEN{"#f3f6fb", "#1e2235"};
inline constexpr Pair ROW_SELECT{"#cfe0f7", "#1f4070"};
inline constexpr Pair ROW_SELECT_ALT{"#c2d8f3", "#283454"};
inline constexpr Pair ROW_HOVER{"#e6edf9", "#243050"};
inline constexpr Pair TEXT{"#1a1f2e", "#ffffff"};
// Secondary text, captions, placeholders.
inline constexpr Pair TEXT_MUTED{"#5b6473", "#8892a4"};
// Sidebar text, default icon colour.
inline constexpr Pair TEXT_NAV{"#3a4150", "#c8cdd8"};
// Sidebar footer.
inline constexpr Pair TEXT_FAINT{"#9aa3b2", "#4a5060"};
inline constexpr Pair BORDER{"#d4d9e3", "#3a3d4e"};
// Faint hint text.
inline constexpr Pair BORDER_SOFT{"#dfe3ec", "#4a5568"};
// Scrollbar handles: visible on white and light grey panels as on dark ones.
inline constexpr Pair SCROLL_HANDLE{"#b4bccb", "#4a5060"};
inline constexpr Pair SCROLL_HANDLE_HOVER{"#8a94a6", "#6b7385"};
inline constexpr Pair ACCENT{"#1f6aa5", "#1f6aa5"};
inline constexpr Pair ACCENT_HOVER{"#17527f", "#17527f"};
inline constexpr Pair ACCENT_DEEP{"#1a5a8a", "#1a5a8a"};
inline constexpr Pair ICON_BLUE{"#1f6aa5", "#4da6ff"};
inline constexpr Pair SIDEBAR_ACTIVE{"#dbe7f5", "#152238"};
inline constexpr Pair SUCCESS{"#16a34a", "#22c55e"};
inline constexpr Pair DANGER{"#dc2626", "#ef4444"};
inline constexpr Pair DANGER_HOVER{"#b91c1c", "#c53030"};
inline constexpr Pair WARNING{"#c2740a", "#f59e0b"};
inline constexpr Pair WARNING_DEEP{"#b45309", "#d97706"};
inline constexpr Pair ARCHIVE{"#78716c", "#78716c"};
inline constexpr Pair SUCCESS_BG{"#dcfce7", "#14532d"};
inline constexpr Pair DANGER_BG{"#fee2e2", "#450a0a"};
inline constexpr Pair DANGER_BG_ALT{"#fee2e2", "#3d1515"};
inline constexpr Pair WARNING_BG{"#fef3c7", "#3d2e0a"};
inline constexpr Pair CAT_BLUE{"#2563eb", "#3b82f6"};
inline constexpr Pair KPI_PURPLE{"#7c3aed", "#8b5cf6"};
inline constexpr Pair KPI_GREEN{"#059669", "#10b981"};
inline constexpr Pair KPI_ORANGE{"#ea580c", "#f97316"};
inline constexpr Pair KPI_TEAL{"#0d9488", "#14b8a6"};
inline constexpr Pair ERROR_ROW{"#fde8e8", "#2d1515"};
inline constexpr Pair WARN_ROW{"#fdf3e0", "#2a1f08"};

// Fixed colours, the same in both modes, that pages use for their own
// buttons and marks. A page never writes a colour literal: it names one here.
inline constexpr Pair GREEN{"#16a34a", "#16a34a"};
inline constexpr Pair GREEN_HOVER{"#15803d", "#15803d"};
inline constexpr Pair EMERALD{"#059669", "#059669"};
inline constexpr Pair EMERALD_HOVER{"#047857", "#047857"};
inline constexpr Pair FOREST{"#1a6b3a", "#1a6b3a"};
inline constexpr Pair FOREST_HOVER{"#145530", "#145530"};
inline constexpr Pair VIOLET{"#7c3aed", "#7c3aed"};
inline constexpr Pair VIOLET_HOVER{"#6d28d9", "#6d28d9"};
inline constexpr Pair VIOLET_SOFT{"#8b5cf6", "#8b5cf6"};
inline constexpr Pair BLUE{"#3b82f6", "#3b82f6"};
inline constexpr Pair CYAN{"#06b6d4", "#06b6d4"};
// Hover of the fixed-red destructive buttons of the pages.
inline constexpr Pair RED_HOVER{"#c53030", "#c53030"};
// Hover of WARNING_DEEP buttons.
inline constexpr Pair AMBER_HOVER{"#b45309", "#b45309"};
// Behind the amber text of a toggle that shows the archived records.
inline constexpr Pair AMBER_DARK{"#3d2f0a", "#3d2f0a"};
// The import dialog's own set: its Cancel, its secondary buttons, the hover
// of its accent buttons and scroll bar, and its column header text.
inline constexpr Pair DARK_RED{"#3d1f1f", "#3d1f1f"};
inline constexpr Pair DARK_RED_HOVER{"#5a2424", "#5a2424"};
inline constexpr Pair SLATE{"#2d3250", "#2d3250"};
inline constexpr Pair SLATE_HOVER{"#3a4060", "#3a4060"};
inline constexpr Pair ACCENT_BRIGHT_HOVER{"#1558a0", "#1558a0"};
inline constexpr Pair HEADER_GREY{"#4a5568", "#a0aec0"};
// The Dashboard's own set: its first card's accent, white glyphs on its
// coloured buttons, the amber of one quick action (also the Backup page's
// restore button hover) and the bell of an open notification panel.
inline constexpr Pair INDIGO{"#6366f1", "#6366f1"};
inline constexpr Pair WHITE{"#ffffff", "#ffffff"};
inline constexpr Pair AMBER{"#d97706", "#d97706"};
inline constexpr Pair BELL_OPEN{"#1f3a5e", "#1f3a5e"};
// The severity chips of the low-stock list: dark in both modes.
inline constexpr Pair OUT_CHIP_BG{"#3d1515", "#3d1515"};
inline constexpr Pair LOW_CHIP_BG{"#3d2e0a", "#3d2e0a"};
// The Backup page's restore button: its dark text on WARNING.
inline constexpr Pair INK{"#13152a", "#13152a"};

// Window background of the main window.
inline constexpr Pair MAIN_BG = APP_BG;

// "Light" for any text that begins with l or L once trimmed; "Dark" otherwise.
Mode normalize(std::string_view text);
const char* mode_name(Mode mode);

Mode current_mode();

// The value of the pair for the mode in force.
QColor color(const Pair& pair);
// A palette name ("TEXT", "ACCENT", …) resolved for the mode in force; any
// other value (such as "#123456") is returned as the colour it names.
QColor color(std::string_view value);
// The pair of a palette name; nullptr for a name outside the palette.
const Pair* find(std::string_view name);

// "#rrggbb" of the resolved colour, for style sheets.
QString hex(const Pair& pair);

using Listener = std::function<void()>;
using ListenerId = std::uint64_t;

// Registers a callback that runs after every apply(), in registration order.
// The same callback may be registered more than once; each registration has
// its own id. When `owner` is given, the registration ends with the owner.
ListenerId on_theme_change(Listener callback, QObject* owner = nullptr);
// Removes that registration; an unknown id changes nothing.
void unsubscribe(ListenerId id);

// Sets the mode for the whole application (its palette included) and
// notifies the listeners. A listener that throws loses its registration; the
// others still run. Does not persist.
void apply(Mode mode);

// The mode saved in the settings; Dark when it cannot be read.
Mode load_from_config();
// Saves the mode in the settings; a failed write is ignored.
void save_to_config(Mode mode);
void apply_and_save(Mode mode);

} // namespace tallyrook::ui::theme
