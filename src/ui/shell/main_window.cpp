/*
 * Builds the main window, a sidebar beside an area that holds one page at a time, and moves
 * between pages. Sidebar clicks, navigation asked for by pages and theme refreshes all go through
 * show_section(), which asks about unsaved changes, deletes the old page and has build_page() make
 * the next. navigate_to() also delivers its options to the page a little later, by timer. The
 * constructor needs its order: settings and theme first, then the widgets, and the first page
 * last.
 */
#include "shell/main_window.h"

#include <filesystem>
#include <stdexcept>

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "documents/image.h"
#include "shell/dialogs.h"
#include "shell/icons.h"
#include "shell/picture.h"
#include "shell/sections.h"
#include "shell/sidebar.h"
#include "shell/style.h"
#include "shell/theme.h"
#include "storage/app_info.h"
#include "storage/applog.h"
#include "storage/config.h"
#include "storage/db_connection.h"
#include "storage/resources.h"

#ifdef _WIN32
#include <shobjidl.h>
#include <windows.h>
#endif

namespace tallyrook::ui {

namespace {

const char* const LOGGER = "main";

constexpr int GLYPH_PX = 64;
constexpr int NAME_PX = 32;
constexpr int NOTE_PX = 15;

// Drawn pictures stand in for the emoji of the sections, which many systems
// lack or draw each in their own way.
const char* placeholder_glyph(const QString& section) {
    static const std::map<QString, const char*> glyphs = {
        {QStringLiteral("Products"), "box"},     {QStringLiteral("Sales"), "cart"},
        {QStringLiteral("Invoices"), "receipt"}, {QStringLiteral("Reports"), "chart"},
        {QStringLiteral("Backup"), "disk"},      {QStringLiteral("Settings"), "gear"},
    };
    auto it = glyphs.find(section);
    // A section not listed gets the wrench. Each name used here must be in the icon table, or
    // icons::load throws while the page is being built.
    return it == glyphs.end() ? "wrench" : it->second;
}

// The page of a section that is not built yet.
class PlaceholderPage : public Page {
public:
    // The glyph is the picture of the mode in force at this moment; after a theme change
    // refresh_theme() replaces the page rather than recolouring it.
    PlaceholderPage(QWidget* parent, const QString& section) : Page(parent) {
        setObjectName(QStringLiteral("placeholder_") + section);
        style::set_background(this, theme::color(theme::APP_BG));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 140, 0, 0);
        column->setSpacing(0);

        const char* glyph_name = placeholder_glyph(section);
        auto* glyph = new QLabel(this);
        glyph->setObjectName(QStringLiteral("placeholder_glyph"));
        // Keeps the chosen name readable on the label, which a pixmap cannot tell.
        glyph->setProperty("icon_name", QString::fromLatin1(glyph_name));
        // pixmap() returns a reference into the icon, which the icon cache keeps alive after this
        // temporary pointer is gone.
        glyph->setPixmap(icons::load(glyph_name, GLYPH_PX, theme::ICON_BLUE)->pixmap());
        column->addWidget(glyph, 0, Qt::AlignHCenter);
        column->addSpacing(8);

        auto* name = new QLabel(section, this);
        name->setObjectName(QStringLiteral("section_title"));
        name->setFont(style::font(NAME_PX, true));
        style::set_text_color(name, theme::color(theme::TEXT));
        column->addWidget(name, 0, Qt::AlignHCenter);
        column->addSpacing(8);

        auto* note = new QLabel(QStringLiteral("This section is under construction.\nCome back soon!"), this);
        note->setObjectName(QStringLiteral("placeholder_note"));
        note->setFont(style::font(NOTE_PX));
        note->setAlignment(Qt::AlignHCenter);
        style::set_text_color(note, theme::color(theme::TEXT_MUTED));
        column->addWidget(note, 0, Qt::AlignHCenter);
        column->addSpacing(8);
        // Takes up the spare height, so the texts stay together below the top margin instead of
        // spreading out.
        column->addStretch(1);
    }
};

// Only the import dialog's failure is caught here, as the navigation's own
// error; anything else a page throws goes to the guard of the event loop.
void deliver(Page* page, const NavigateOptions& options) {
    try {
        page->apply_navigation(options);
    } catch (const std::exception& exc) {
        // An option left unset counts as false, so a failure in a plain filter change is thrown on
        // with its type intact.
        if (!options.open_import_dialog.value_or(false)) {
            throw;
        }
        core::applog::error(LOGGER, std::string("[App] open_import_dialog failed: ") + exc.what());
        dialogs::show_error(QStringLiteral("Import Error"),
                            QStringLiteral("Could not open the Import Products dialog.\n\nReason: %1")
                                .arg(QString::fromUtf8(exc.what())));
    }
}

} // namespace

App::App(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("App"));
    // Before any widget is built: every page must see the right currency
    // symbol and the saved appearance mode.
    core::config::load_and_apply();
    theme::apply(theme::load_from_config());

    setWindowTitle(QString::fromUtf8(core::PRODUCT_NAME));
    install_window_icon();
    place_on_screen();

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    sidebar_ = new Sidebar(this, [this](const QString& name) { on_navigate(name); });
    row->addWidget(sidebar_);
    content_area_ = new QWidget(this);
    content_area_->setObjectName(QStringLiteral("content_area"));
    content_area_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* stack = new QVBoxLayout(content_area_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    // The stretch gives the content area all the width the sidebar does not need.
    row->addWidget(content_area_, 1);

    style::theme_scrollbars();
    restyle();
    // Recolours only the two backgrounds; the page itself is replaced by refresh_theme().
    theme::on_theme_change([this] { restyle(); }, this);
    dialogs::set_main_window(this);

    // Comes last because it needs the sidebar, the content area's layout and the dialogs' main
    // window. No page is current yet, so no question about unsaved changes can appear.
    show_section(QStringLiteral("Dashboard"));
}

App::~App() = default;

// Takes at most 90% of the screen's width and 88% of its height, capped by the window constants.
// On 1366 x 768 that is 1229 x 675, if the constants are not smaller, placed at 68, 46. The
// minimum is limited to the window's own size, here 1200 x 675, since a larger one would push the
// window beyond the size just worked out.
App::Geometry App::geometry_for_screen(int sw, int sh) {
    Geometry g{};
    g.w = std::min(WINDOW_WIDTH, static_cast<int>(sw * 0.9));
    g.h = std::min(WINDOW_HEIGHT, static_cast<int>(sh * 0.88));
    g.min_w = std::min(1200, g.w);
    g.min_h = std::min(750, g.h);
    g.x = std::max(0, (sw - g.w) / 2);
    g.y = std::max(0, (sh - g.h) / 2);
    return g;
}

void App::place_on_screen() {
    // There may be no primary screen; a common laptop size is assumed then.
    QScreen* screen = QGuiApplication::primaryScreen();
    const QSize size = screen ? screen->size() : QSize(1366, 768);
    const Geometry g = geometry_for_screen(size.width(), size.height());
    setMinimumSize(g.min_w, g.min_h);
    // One call for size and position: the window never shows at an intermediate size.
    setGeometry(g.x, g.y, g.w, g.h);
    core::applog::info(LOGGER, "[App] screen=" + std::to_string(size.width()) + "x" + std::to_string(size.height()) +
                                   " window=" + std::to_string(g.w) + "x" + std::to_string(g.h) + " pos=+" +
                                   std::to_string(g.x) + "+" + std::to_string(g.y));
}

// Collects the icon from the sources that are there and sets it only if at least one gave a
// picture. A failure is logged and the window opens without it.
void App::install_window_icon() {
#ifdef _WIN32
    // Groups the taskbar buttons and keeps pinned shortcuts across versions.
    // A failure only loses the grouping: ignored.
    SetCurrentProcessExplicitAppUserModelID(QString::fromLatin1(core::APP_USER_MODEL_ID).toStdWString().c_str());
#endif
    try {
        QIcon icon;
#ifdef _WIN32
        // With an error code, exists() reports a file it cannot examine as absent instead of
        // throwing, and the picture below can still serve.
        std::error_code ec;
        const auto ico = core::resources::resource_path({"assets", "tallyrook.ico"});
        if (std::filesystem::exists(ico, ec)) {
            icon.addFile(QString::fromStdString(ico.string()));
        }
#endif
        if (const core::image::Image* picture = app_picture()) {
            icon.addPixmap(QPixmap::fromImage(to_qimage(*picture)));
        }
        if (!icon.isNull()) {
            // The application icon is also every later top-level window's, dialogs included.
            QApplication::setWindowIcon(icon);
            setWindowIcon(icon);
        }
    } catch (const std::exception& exc) {
        core::applog::warning(LOGGER, std::string("[App] Could not set window icon: ") + exc.what());
    }
}

// Needs the content area to exist, so the constructor calls it only after building that.
void App::restyle() {
    style::set_background(this, theme::color(theme::MAIN_BG));
    style::set_background(content_area_, theme::color(theme::APP_BG));
}

// A factory set here takes precedence over the built-in one and replaces an earlier one for the
// same section. It takes effect when the section is next built; the page on screen stays. Setting
// an empty factory brings up the placeholder.
void App::set_page_factory(const QString& section, PageFactory factory) {
    factories_[section] = std::move(factory);
}

// Looks first among the factories set on this window, then among the built-in ones, and falls back
// to the placeholder if the result is empty. A factory that runs but returns null is a programming
// error and throws.
Page* App::build_page(const QString& section_name, const QString& initial_filter) {
    PageFactory factory;
    if (auto it = factories_.find(section_name); it != factories_.end()) {
        factory = it->second;
    } else {
        factory = sections::factory(section_name);
    }
    if (!factory) {
        return new PlaceholderPage(content_area_, section_name);
    }
    PageContext context;
    context.parent = content_area_;
    context.section = section_name;
    context.initial_filter = initial_filter;
    // Lets a page open another section without knowing the window. Capturing this holds because
    // pages are children of the content area and go with the window.
    context.navigate = [this](const QString& section, const NavigateOptions& options) {
        navigate_to(section, options);
    };
    Page* page = factory(context);
    if (page == nullptr) {
        throw std::logic_error("The page of section " + section_name.toStdString() + " was not built");
    }
    return page;
}

// Returns false only when the user chooses to stay, and then nothing has changed. Asking for the
// section already shown builds its page afresh.
bool App::show_section(const QString& section_name, const QString& initial_filter) {
    if (current_panel_ && current_panel_->has_unsaved_changes() && !ask_discard(*current_panel_)) {
        // The click already moved the highlight; put it back on the page that stays.
        sidebar_->set_active_section(current_section_);
        return false;
    }
    if (current_panel_) {
        Page* old = current_panel_.data();
        // Cleared before the old page is hidden and deleted, so nothing running meanwhile finds it
        // as the current one. If building the next page throws, the window is left with no current
        // page, which the next call accepts.
        current_panel_ = nullptr;
        old->hide();
        delete old;
    }
    Page* page = build_page(section_name, initial_filter);
    // A factory may have used another parent; the page must belong to the content area to be laid
    // out and deleted with it.
    if (page->parentWidget() != content_area_) {
        page->setParent(content_area_);
    }
    content_area_->layout()->addWidget(page);
    // A child added to a window already on screen stays hidden until it is shown.
    page->show();
    current_panel_ = page;
    current_section_ = section_name;
    // Needed for navigation that did not start with a sidebar click, where the highlight has not
    // moved yet.
    sidebar_->set_active_section(section_name);
    // Checked after the page is built, so trouble met while building it is reported now rather
    // than at the next change.
    report_database_trouble();
    return true;
}

void App::report_database_trouble() {
    const auto failure = core::db::take_failure();
    if (!failure) {
        return;
    }
    const std::string message = core::db::failure_message(*failure);
    // Logged at once, so the record exists even if the window closes before the dialog below can
    // open.
    core::applog::error("app", "[App] " + message);
    // After the page is on screen, so the user sees what the message is about.
    QTimer::singleShot(0, this, [this, message] {
        dialogs::show_error(QStringLiteral("Database Problem"), QString::fromStdString(message), this);
    });
}

// The result can be ignored, since show_section() puts the highlight back itself when the user
// stays.
void App::on_navigate(const QString& section_name) {
    show_section(section_name);
}

void App::navigate_to(const QString& section, const NavigateOptions& options) {
    // Without a filter key the page opens on "all".
    show_section(section, options.filter_key.value_or(QStringLiteral("all")));
    if (!options.has_delivery() || !current_panel_) {
        return;
    }
    // The page that is current now: the new one, or the old one when the user
    // chose to stay. Its own timer, so nothing arrives once it is deleted.
    QPointer<Page> page = current_panel_;
    // The options are copied into the lambda, because the caller's object may be gone when the
    // timer fires.
    QTimer::singleShot(DELIVERY_DELAY_MS, page.data(), [page, options] {
        if (page) {
            deliver(page.data(), options);
        }
    });
}

// The page supplies the wording. True means its changes may be dropped; "no" is the default
// answer, so a hasty Enter keeps them.
bool App::ask_discard(const Page& page) {
    const DiscardQuestion question = page.discard_question();
    return dialogs::ask_yes_no(question.title, question.message, this,
                               {.yes_text = question.discard_text,
                                .no_text = question.stay_text,
                                .danger = true,
                                .default_no = true});
}

// Rebuilds the current section so that its page is made in the new colours. This goes through the
// question about unsaved changes: a user who stays keeps the old page on the new background. Only
// the section's name is passed on, not the filter it was opened with.
void App::refresh_theme() {
    restyle();
    show_section(sidebar_ ? sidebar_->active_section() : QStringLiteral("Dashboard"));
}

} // namespace tallyrook::ui
