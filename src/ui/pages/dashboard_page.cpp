/*
 * Builds the start page from one reading of the shop's data and turns input on it into navigation.
 * The constructor takes the reading that read_ahead began on another thread, if a fresh one waits,
 * or else reads for itself, then fills the layout from top to bottom. stats_ and
 * low_stock_threshold_ have to be set before the cards and the low-stock list are built from them.
 * Cards, rows, search and buttons all end in go(), which postpones the navigation. The
 * notification panel lies outside the layout, so it is placed by hand and tracked through panel_.
 */
#include "pages/dashboard_page.h"

#include <chrono>
#include <future>
#include <mutex>
#include <system_error>
#include <utility>

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "pages/dashboard_widgets.h"
#include "shell/dialogs.h"
#include "shell/icons.h"
#include "shell/style.h"
#include "shell/theme.h"
#include "shell/tooltip.h"
#include "storage/config.h"
#include "widgets/form.h"
#include "widgets/text_helpers.h"

namespace tallyrook::ui {

namespace {

namespace dq = core::dashboard_queries;

const QString SEARCH_HINT = QStringLiteral("Search products by name or category");
const QString SEARCH_READY = QStringLiteral("Press Enter to search");

// An icon of the page that is known before the page is built.
struct Glyph {
    const char* name;
    int size;
    theme::Pair colour;
};

// Both draw_icons_ahead and build_header load these two. One definition keeps the name, size and
// colour drawn ahead equal to those the header asks for later.
constexpr Glyph SEARCH_GLYPH{"search", 15, theme::TEXT_NAV};
constexpr Glyph BELL_GLYPH{"bell", 17, theme::TEXT_NAV};
constexpr int ACTION_ICON_PX = 15;

// The figure cards' icons and accents, left to right.
struct CardLook {
    const char* icon;
    theme::Pair accent;
};
constexpr CardLook PRODUCTS_CARD{"box", theme::INDIGO};
constexpr CardLook SALES_CARD{"cart", theme::SUCCESS};
constexpr CardLook INVOICES_CARD{"receipt", theme::WARNING};
constexpr CardLook LOW_STOCK_CARD{"warning", theme::DANGER};
// Only draw_icons_ahead walks this array; build_cards uses the named constants one by one. A new
// card therefore has to be added in both places, in the same order.
constexpr CardLook CARDS[] = {PRODUCTS_CARD, SALES_CARD, INVOICES_CARD, LOW_STOCK_CARD};

// One button of the bottom bar. The name becomes the button's object name, section is the page it
// leads to, and import asks that page to open its import dialog as well.
struct QuickAction {
    const char* icon;
    const char* text;
    const char* name;
    theme::Pair colour;
    theme::Pair hover;
    const char* section;
    bool import;
};
// build_quick_actions makes one button per row, in this order. The strings are converted with
// QString::fromLatin1, so they have to stay plain ASCII to be shown as written. Two rows lead to
// "Products", and only the import flag makes their navigation differ.
constexpr QuickAction QUICK_ACTIONS[] = {
    {"plus", "Add Product", "quick_add_product", theme::ACCENT, theme::ACCENT_DEEP, "Products", false},
    {"receipt", "New Invoice", "quick_new_invoice", theme::VIOLET, theme::VIOLET_HOVER, "Sales", false},
    {"export", "Export Report", "quick_export_report", theme::EMERALD, theme::EMERALD_HOVER, "Reports", false},
    {"import", "Import Stock", "quick_import_stock", theme::AMBER, theme::AMBER_HOVER, "Products", true},
};

icons::IconPtr load(const Glyph& glyph) {
    return icons::load(glyph.name, glyph.size, glyph.colour);
}

icons::IconPtr action_icon(const QuickAction& action) {
    return icons::load(action.icon, ACTION_ICON_PX, theme::WHITE);
}

// The header's, the cards' and the quick actions' icons, in the order the page
// is built, handed to a worker as the page starts: they are then drawn beside
// the building of the page instead of in it.
void draw_icons_ahead() {
    std::vector<icons::IconPtr> glyphs{load(SEARCH_GLYPH), load(BELL_GLYPH)};
    for (const CardLook& card : CARDS) {
        // Goes through the function the card's own constructor uses, so the icon size is decided
        // in one place.
        glyphs.push_back(ClickableStatCard::icon(card.icon, card.accent));
    }
    for (const QuickAction& action : QUICK_ACTIONS) {
        glyphs.push_back(action_icon(action));
    }
    icons::draw_ahead(glyphs);
}

// The threshold has to be the value kept in low_stock_threshold_, because the list's model reads
// its later pages with that one. The nullopt says that there is no earlier item to continue after.
std::vector<dq::LowStockItem> first_low_stock_page(long long threshold) {
    // The list reads the rest as it scrolls.
    return dq::db_get_low_stock_page(threshold, std::nullopt, LowStockItemModel::PAGE_SIZE);
}

// A reading made ahead is for a page built moments later; one left waiting
// longer (no Dashboard came first) is dropped rather than shown out of date.
constexpr std::chrono::seconds EARLY_READING_LIFETIME{5};

// Guards the future and its start time together: read_ahead writes both and take_early_reading
// reads both, and the two may be called from different threads.
std::mutex g_early_lock;
std::future<dq::DashboardReading> g_early; // valid while a reading waits for its page
std::chrono::steady_clock::time_point g_early_started;

// Hands over the waiting reading and leaves g_early empty, so a reading serves one page at most.
// The result is an invalid future when nothing waited or the reading was too old; the caller has
// to test valid() before get().
std::future<dq::DashboardReading> take_early_reading() {
    std::lock_guard lock(g_early_lock);
    std::future<dq::DashboardReading> early = std::exchange(g_early, {});
    // The age runs from the start of the reading, not from its end. A reading begun at second 10
    // is used by a page built at second 12 and dropped by one built at second 16. The steady clock
    // keeps a change of the system time out of this.
    if (early.valid() && std::chrono::steady_clock::now() - g_early_started > EARLY_READING_LIFETIME) {
        return {};
    }
    return early;
}

// "{n} {noun}" with an "s" unless n is 1; the figure as counted, without separators.
QString counted(long long n, const QString& noun) {
    // 1 and "item" give "1 item"; 0 and 5 give "0 items" and "5 items". Only nouns whose plural is
    // a plain "s" fit here.
    return QStringLiteral("%1 %2%3").arg(n).arg(noun, n == 1 ? QString() : QStringLiteral("s"));
}

// The height is always 32, the same as the search entry's, so the controls of the header line up;
// only the width is the caller's choice.
QPushButton* icon_button(const Glyph& glyph, int width, const QString& tip, QWidget* parent) {
    QPushButton* button = widgets::make_button(QString(), width, 32, widgets::neutral_look(10), parent);
    button->setIcon(QIcon(load(glyph)->pixmap()));
    // Without this the button would show the icon at the style's default icon size instead of the
    // size it was drawn for.
    button->setIconSize(QSize(glyph.size, glyph.size));
    new Tooltip(button, tip);
    return button;
}

QFrame* divider(const theme::Pair& colour, QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    style::set_background(line, theme::color(colour));
    return line;
}

// The notification panel eats the clicks it gets, so they never reach the
// page's watch for clicks outside it.
class NotificationPanel : public QFrame {
public:
    using QFrame::QFrame;

protected:
    // A plain QFrame ignores mouse presses and Qt then offers them to the parent, which is the
    // page. Accepting them here ends that, also for presses passed up by the labels inside the
    // panel.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
};

} // namespace

Dashboard::Dashboard(QWidget* parent, Navigate on_navigate) : Page(parent), navigate_(std::move(on_navigate)) {
    setObjectName(QStringLiteral("Dashboard"));
    style::set_background(this, theme::color(theme::APP_BG));
    // A click on an empty part of the page gives it the keyboard focus, so that a following Escape
    // reaches keyPressEvent.
    setFocusPolicy(Qt::ClickFocus);

    // Comes first so that the worker can draw during the database reads and the building of the
    // header.
    draw_icons_ahead();
    // Decides who reads: a valid future already stands for all the data, while an invalid one
    // sends the constructor through the reads below.
    std::future<dq::DashboardReading> early = take_early_reading();
    std::future<dq::DashboardStats> figures;
    std::vector<dq::LowStockItem> low_stock;
    std::vector<dq::RecentSaleLine> recent;
    if (!early.valid()) {
        // The four figures are the longest read of a large shop's first page:
        // they are read on their own connection and thread while the lists
        // are read and the header is built, and waited for before the cards.
        figures = std::async(std::launch::async, [] { return dq::db_get_dashboard_stats(); });
        // The threshold is read first because the low-stock page depends on it. Should one of
        // these reads throw, the destructor of figures waits for its thread before the exception
        // leaves the constructor.
        low_stock_threshold_ = core::config::get_low_stock_threshold();
        low_stock = first_low_stock_page(low_stock_threshold_);
        recent = dq::db_get_recent_sales(RECENT_LIMIT);
    }

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(build_header());
    // Only get() empties a future, so early is still valid if it was above, and both tests choose
    // the same branch. get() waits for a reading that is still running and rethrows an exception
    // that ended it.
    if (early.valid()) {
        dq::DashboardReading reading = early.get();
        stats_ = reading.stats;
        low_stock_threshold_ = reading.low_stock_threshold;
        low_stock = std::move(reading.low_stock);
        recent = std::move(reading.recent);
    } else {
        // The header is already built by now, so only what is left of the figures' reading is
        // waited for.
        stats_ = figures.get();
    }
    // From here on the widgets are made from the data: build_cards reads stats_, and
    // build_low_stock reads low_stock_threshold_.
    column->addSpacing(20);
    column->addLayout(build_cards());

    auto* middle = new QHBoxLayout;
    middle->setContentsMargins(24, 20, 24, 16);
    middle->setSpacing(12);
    // The recent sales have the stretch and take all the spare width, while the low-stock panel
    // keeps its fixed 280 pixels.
    middle->addWidget(build_recent_sales(recent), 1);
    middle->addWidget(build_low_stock(std::move(low_stock)));
    column->addLayout(middle, 1);
    column->addWidget(build_quick_actions());
}

Dashboard::~Dashboard() = default;

void Dashboard::read_ahead() {
    std::lock_guard lock(g_early_lock);
    // A reading that still waits is kept along with its start time, so a second call neither reads
    // twice nor makes the first reading look younger.
    if (g_early.valid()) {
        return;
    }
    try {
        // Set before the thread starts, so the age includes the time of the reading itself. If
        // std::async throws, g_early stays invalid and this time is not looked at.
        g_early_started = std::chrono::steady_clock::now();
        g_early = std::async(std::launch::async,
                             [] { return dq::db_read_dashboard(LowStockItemModel::PAGE_SIZE, RECENT_LIMIT); });
    } catch (const std::system_error&) {
        // No thread to spare: the page reads everything itself when it is built.
    }
}

// ---- navigation ----

void Dashboard::go(const QString& section, const NavigateOptions& options) {
    if (!navigate_) {
        return;
    }
    // A delay of 0 runs the call on a later turn of the event loop. With this as the context the
    // call is dropped if the page is destroyed first, for instance by an earlier navigation. The
    // section and options are captured by value because the caller's own are gone by then.
    QTimer::singleShot(0, this, [this, section, options] { navigate_(section, options); });
}

// Without a navigation target the result is an empty function, not one that does nothing:
// ClickableStatCard tests its command to decide whether to show the hand cursor and react to the
// mouse.
std::function<void()> Dashboard::go_to(const QString& section, const NavigateOptions& options) {
    if (!navigate_) {
        return {};
    }
    return [this, section, options] { go(section, options); };
}

// ---- header and search ----

QWidget* Dashboard::build_header() {
    auto* bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("dashboard_header"));
    bar->setFixedHeight(72);
    style::set_background(bar, theme::color(theme::CARD));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(24, 0, 24, 0);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // The equal stretches above and below the two labels keep them centred in the bar's height.
    texts->addStretch(1);
    texts->addWidget(widgets::make_label(QStringLiteral("Dashboard"), style::font(20, true), theme::TEXT, bar));
    texts->addWidget(widgets::make_label(QStringLiteral("Welcome back, Admin"), style::font(12), theme::TEXT_MUTED, bar));
    texts->addStretch(1);
    row->addLayout(texts);
    row->addStretch(1);

    auto* search = new QVBoxLayout;
    search->setSpacing(3);
    search->addStretch(1);
    auto* controls = new QHBoxLayout;
    controls->setSpacing(6);
    search_entry_ = new widgets::RoundedEntry(theme::INPUT, theme::BORDER, 10, bar);
    search_entry_->setObjectName(QStringLiteral("search_entry"));
    search_entry_->setPlaceholderText(QStringLiteral("Search products\u2026"));
    search_entry_->setFont(style::font(12));
    search_entry_->setFixedSize(216, 32);
    // Lets the page see the entry's keys before the entry does; eventFilter below submits on Enter
    // and refreshes the look after other keys.
    search_entry_->installEventFilter(this);
    controls->addWidget(search_entry_);
    QPushButton* search_button = icon_button(SEARCH_GLYPH, 32, QStringLiteral("Search products"), bar);
    search_button->setObjectName(QStringLiteral("search_button"));
    connect(search_button, &QPushButton::clicked, this, &Dashboard::submit_search);
    controls->addWidget(search_button);
    controls->addSpacing(10);
    bell_ = icon_button(BELL_GLYPH, 36, QStringLiteral("Notifications"), bar);
    bell_->setObjectName(QStringLiteral("bell_button"));
    connect(bell_, &QPushButton::clicked, this, &Dashboard::toggle_notifications);
    controls->addWidget(bell_);
    search->addLayout(controls);
    search_status_ = widgets::make_label(SEARCH_HINT, style::font(10), theme::TEXT_MUTED, bar);
    search_status_->setObjectName(QStringLiteral("search_status"));
    search->addWidget(search_status_);
    search->addStretch(1);
    row->addLayout(search);
    return bar;
}

// Runs after a key is released, when the entry's text already contains what was typed. Clearing
// the entry brings back the plain border and the hint.
void Dashboard::update_search_look() {
    const bool typed = !search_entry_->text().isEmpty();
    search_entry_->set_border(typed ? theme::ACCENT : theme::BORDER);
    search_status_->setText(typed ? SEARCH_READY : SEARCH_HINT);
}

void Dashboard::submit_search() {
    // "  tea " is searched as "tea", and spaces alone count as no term, in which case the status
    // line is left as it is.
    const QString term = search_entry_->text().trimmed();
    if (term.isEmpty() || !navigate_) {
        return;
    }
    search_status_->setText(QStringLiteral("Searching\u2026"));
    // The page is about to be replaced: the text must be on screen first.
    search_status_->repaint();
    NavigateOptions options;
    options.search_term = term;
    go(QStringLiteral("Products"), options);
}

bool Dashboard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == search_entry_) {
        // Returning true keeps the Enter from the entry itself. The type is tested before the
        // cast, since only key events may be cast to QKeyEvent.
        if (event->type() == QEvent::KeyPress && is_enter(static_cast<QKeyEvent*>(event)->key())) {
            submit_search();
            return true;
        }
        // The release of the Enter that submitted goes no further either: the
        // status line keeps saying that the search is on its way.
        if (event->type() == QEvent::KeyRelease && !is_enter(static_cast<QKeyEvent*>(event)->key())) {
            update_search_look();
        }
    }
    return Page::eventFilter(watched, event);
}

// ---- figure cards ----

QLayout* Dashboard::build_cards() {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(24, 0, 24, 0);
    row->setSpacing(14);
    const dq::DashboardStats& s = stats_;
    // Goes with the sales card only, so that the Reports page opens filtered to the same day as
    // the figure.
    NavigateOptions today;
    today.filter_key = QStringLiteral("today");
    // Picks both the wording and the chip's colours: with no sales the card says so in the danger
    // colours, with any revenue it uses the success colours.
    const bool sold = s.sales_today > 0;
    // Each card is added with stretch 1, and the cards ignore their own preferred width, so the
    // four share the row equally.
    row->addWidget(new ClickableStatCard(
                       this, PRODUCTS_CARD.icon, QStringLiteral("Active Products"), QString::number(s.total_products),
                       counted(s.total_products, QStringLiteral("item")) + QStringLiteral(" in inventory"), true,
                       go_to(QStringLiteral("Products")), PRODUCTS_CARD.accent),
                   1);
    row->addWidget(
        new ClickableStatCard(this, SALES_CARD.icon, QStringLiteral("Sales Today"), price(s.sales_today),
                              sold ? QStringLiteral("revenue recorded today") : QStringLiteral("no sales yet today"),
                              sold, go_to(QStringLiteral("Reports"), today), SALES_CARD.accent),
        1);
    row->addWidget(new ClickableStatCard(
                       this, INVOICES_CARD.icon, QStringLiteral("Total Invoices"), QString::number(s.total_invoices),
                       counted(s.total_invoices, QStringLiteral("invoice")) + QStringLiteral(" on record"), true,
                       go_to(QStringLiteral("Invoices")), INVOICES_CARD.accent),
                   1);
    // The last flag is about good news, not growth: a count of 0 gives the success colours, while
    // a count of 3 reads "3 products need reordering" in the danger colours.
    row->addWidget(new ClickableStatCard(
                       this, LOW_STOCK_CARD.icon, QStringLiteral("Low Stock Items"), QString::number(s.low_stock_count),
                       s.low_stock_count > 0
                           ? counted(s.low_stock_count, QStringLiteral("product")) + QStringLiteral(" need reordering")
                           : QStringLiteral("all stock levels healthy"),
                       s.low_stock_count == 0, go_to(QStringLiteral("LowStock")), LOW_STOCK_CARD.accent),
                   1);
    return row;
}

// ---- recent sales ----

QWidget* Dashboard::build_recent_sales(const std::vector<dq::RecentSaleLine>& lines) {
    QFrame* panel = widgets::make_panel(QStringLiteral("recent_sales"), theme::PANEL, 14, this);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);
    column->addWidget(new SectionHeader(panel, QStringLiteral("Recent Sales"),
                                        QStringLiteral("Latest %1 entries").arg(lines.size())));
    column->addWidget(make_recent_sales_headings(panel));

    // The headings stay above the message, but neither the double-click hint nor a scroll area is
    // made when there is nothing to open.
    if (lines.empty()) {
        QLabel* none = widgets::make_label(QStringLiteral("No sales recorded yet."), style::font(12), theme::TEXT_MUTED, panel);
        none->setObjectName(QStringLiteral("no_sales"));
        column->addWidget(none);
        column->addStretch(1);
        return panel;
    }
    if (navigate_) {
        QLabel* hint = widgets::make_label(QStringLiteral("Double-click a row to open its invoice"), style::font(10),
                                           theme::BORDER_SOFT, panel);
        hint->setObjectName(QStringLiteral("recent_hint"));
        column->addWidget(hint, 0, Qt::AlignRight);
    }
    auto* scroll = new QScrollArea(panel);
    scroll->setObjectName(QStringLiteral("recent_scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    body->setObjectName(QStringLiteral("recent_body"));
    auto* rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    // Stays empty without navigation, and a row given an empty function neither reacts to hovering
    // nor to double-clicks.
    std::function<void(const dq::RecentSaleLine&)> open;
    if (navigate_) {
        open = [this](const dq::RecentSaleLine& line) { open_sale(line); };
    }
    int position = 0;
    // The position names the row, starting from recent_row_0, and alternates its shade.
    for (const dq::RecentSaleLine& line : lines) {
        rows->addWidget(new RecentSaleRow(line, position++, open, body));
    }
    // Takes up the spare height, so that a few rows stay together at the top.
    rows->addStretch(1);
    // Has to come before the fill is switched off below, because setWidget switches it on for the
    // widget it receives.
    scroll->setWidget(body);
    // The panel shows through the gaps between the rows and at their corners
    // (a scroll area fills its widget's background by default).
    body->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    return panel;
}

void Dashboard::open_sale(const dq::RecentSaleLine& line) {
    // A sale need not have an invoice. Such a row still answers the double-click, with an
    // explanation instead of a navigation, and the page stays.
    if (!line.invoice_id) {
        const QString name = line.product_name ? qs(*line.product_name) : QStringLiteral("Unknown");
        dialogs::show_info(QStringLiteral("No Invoice Linked"),
                           QStringLiteral("Sale #%1 (%2) was not created through an invoice.\n\n"
                                          "Only sales generated from the invoicing workflow are linked to an invoice.")
                               .arg(line.id)
                               .arg(name),
                           this);
        return;
    }
    NavigateOptions options;
    options.invoice_id = *line.invoice_id;
    go(QStringLiteral("Invoices"), options);
}

// ---- low stock ----

QWidget* Dashboard::build_low_stock(std::vector<dq::LowStockItem> items) {
    QFrame* panel = widgets::make_panel(QStringLiteral("low_stock_panel"), theme::PANEL, 14, this);
    panel->setFixedWidth(280);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(8);
    column->addWidget(new SectionHeader(panel, QStringLiteral("Low Stock"), QStringLiteral("Needs reorder")));
    column->addWidget(divider(theme::INPUT, panel));

    // An empty first page means that no product is low, so a note takes the place of the list and
    // no model is made.
    if (items.empty()) {
        column->addStretch(1);
        auto* glyph = new QLabel(panel);
        glyph->setObjectName(QStringLiteral("well_stocked_icon"));
        glyph->setPixmap(icons::load("check_circle", 26, theme::SUCCESS)->pixmap());
        column->addWidget(glyph, 0, Qt::AlignHCenter);
        QLabel* note = widgets::make_label(QStringLiteral("All products\nare well stocked"), style::font(12),
                                           theme::SUCCESS, panel);
        note->setObjectName(QStringLiteral("well_stocked"));
        note->setAlignment(Qt::AlignHCenter);
        column->addWidget(note, 0, Qt::AlignHCenter);
        column->addStretch(1);
    } else {
        // The model goes on from these items with the same threshold when the list is scrolled.
        // The panel is its parent, so model and list are destroyed together with it.
        auto* model = new LowStockItemModel(low_stock_threshold_, std::move(items), panel);
        auto* list = new LowStockListView(model, static_cast<bool>(navigate_), panel);
        // The row is turned into a product at the moment of the click. Rows are only ever appended
        // to the model, so a row number keeps meaning the same item. The view emits this signal
        // only if it was made clickable.
        connect(list, &LowStockListView::item_clicked, this, [this, model](int row) {
            NavigateOptions options;
            options.product_id = model->item(row).id;
            go(QStringLiteral("Products"), options);
        });
        column->addWidget(list, 1);
    }

    QPushButton* all = widgets::make_button(QStringLiteral("View All Low Stock"), 0, 36,
                                            widgets::filled_look(theme::ACCENT, theme::ACCENT_DEEP, 10, true), panel);
    all->setObjectName(QStringLiteral("view_all_low_stock"));
    // Without navigation the button stays in place for the layout, unconnected and with the plain
    // arrow cursor.
    if (navigate_) {
        connect(all, &QPushButton::clicked, this, [this] { go(QStringLiteral("LowStock")); });
    } else {
        all->setCursor(Qt::ArrowCursor);
    }
    column->addWidget(all);
    return panel;
}

// ---- quick actions ----

QWidget* Dashboard::build_quick_actions() {
    auto* bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("quick_actions"));
    bar->setFixedHeight(68);
    style::set_background(bar, theme::color(theme::CARD));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(24, 0, 24, 0);
    row->setSpacing(6);
    row->addWidget(widgets::make_label(QStringLiteral("Quick Actions:"), style::font(12, true), theme::TEXT_MUTED, bar));
    row->addSpacing(10);

    for (const QuickAction& action : QUICK_ACTIONS) {
        QPushButton* button = widgets::make_button(QString::fromLatin1(action.text), 148, 36,
                                                   widgets::filled_look(action.colour, action.hover, 10), bar);
        button->setObjectName(QString::fromLatin1(action.name));
        button->setIcon(QIcon(action_icon(action)->pixmap()));
        button->setIconSize(QSize(ACTION_ICON_PX, ACTION_ICON_PX));
        NavigateOptions options;
        // The option is left untouched for the other actions, so "Add Product" opens the same page
        // without the dialog.
        if (action.import) {
            options.open_import_dialog = true;
        }
        if (navigate_) {
            // The text is converted and captured by value, so the connection does not depend on
            // the loop's variables.
            connect(button, &QPushButton::clicked, this,
                    [this, section = QString::fromLatin1(action.section), options] { go(section, options); });
        } else {
            button->setCursor(Qt::ArrowCursor);
        }
        row->addWidget(button);
    }
    row->addStretch(1);
    return bar;
}

// ---- notifications ----

void Dashboard::toggle_notifications() {
    // panel_ alone records whether the panel is open, so there is no separate flag to keep in
    // step.
    if (panel_) {
        close_notifications();
    } else {
        open_notifications();
    }
}

void Dashboard::open_notifications() {
    // A new panel is made on each opening and is not added to the page's layout: it floats over
    // the cards, and place_panel gives it its position.
    auto* panel = new NotificationPanel(this);
    panel->setObjectName(QStringLiteral("notification_panel"));
    panel->setStyleSheet(style::frame_style(panel->objectName(), theme::color(theme::PANEL), 12,
                                            theme::color(theme::BORDER), 1));
    panel->setFixedWidth(PANEL_WIDTH);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(14, 10, 10, 12);
    column->setSpacing(8);

    auto* top = new QHBoxLayout;
    top->addWidget(widgets::make_label(QStringLiteral("Notifications"), style::font(13, true), theme::TEXT, panel));
    top->addStretch(1);
    QPushButton* close = widgets::make_button(
        QStringLiteral("\u2715"), 24, 24,
        {QColor(Qt::transparent), theme::color(theme::BORDER), theme::color(theme::TEXT_MUTED), 6, false}, panel);
    close->setObjectName(QStringLiteral("notification_close"));
    connect(close, &QPushButton::clicked, this, &Dashboard::close_notifications);
    top->addWidget(close);
    column->addLayout(top);
    column->addWidget(divider(theme::BORDER, panel));

    // The counts are those read when the page was built and so agree with the cards. The backup
    // label below is asked for anew on each opening.
    const long long low = stats_.low_stock_count;
    struct Entry {
        const char* name;
        const char* icon;
        QString title;
        QString detail;
        theme::Pair colour;
    };
    const Entry entries[] = {
        {"notice_low_stock", "warning", QStringLiteral("Low Stock Items"),
         low == 0 ? QStringLiteral("All products are well stocked")
                  : counted(low, QStringLiteral("product")) + QStringLiteral(" need reordering"),
         low == 0 ? theme::SUCCESS : theme::DANGER},
        {"notice_invoices", "receipt", QStringLiteral("Total Invoices"),
         counted(stats_.total_invoices, QStringLiteral("invoice")) + QStringLiteral(" on record"), theme::ACCENT},
        {"notice_backup", "disk", QStringLiteral("Last Backup"), qs(dq::get_last_backup_label()), theme::TEXT_MUTED},
    };
    bool first = true;
    for (const Entry& entry : entries) {
        // Puts a line before every entry but the first; the line above the first is already there,
        // under the title.
        if (!first) {
            column->addWidget(divider(theme::BORDER, panel));
        }
        first = false;
        auto* box = new QWidget(panel);
        box->setObjectName(QString::fromLatin1(entry.name));
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(0, 2, 0, 2);
        row->setSpacing(10);
        auto* glyph = new QLabel(box);
        glyph->setPixmap(icons::load(entry.icon, 20, entry.colour)->pixmap());
        row->addWidget(glyph, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(widgets::make_label(entry.title, style::font(11, true), theme::TEXT, box));
        QLabel* detail = widgets::make_label(entry.detail, style::font(10), entry.colour, box);
        detail->setObjectName(QStringLiteral("notice_detail"));
        texts->addWidget(detail);
        row->addLayout(texts, 1);
        column->addWidget(box);
    }

    // Has to be set before place_panel, which does nothing while panel_ is null. The contents are
    // complete by now, so the height it measures is the final one.
    panel_ = panel;
    place_panel();
    panel->show();
    // Puts the panel above the other children of the page, which would otherwise be able to cover
    // it.
    panel->raise();
    widgets::restyle_button(bell_, {theme::color(theme::BELL_OPEN), theme::color(theme::BORDER),
                                    theme::color(theme::TEXT), 10, false});
}

void Dashboard::place_panel() {
    if (!panel_) {
        return;
    }
    // The width is fixed, so this settles the height to fit the contents. On a page 1280 wide the
    // panel then starts at 1280 - 16 - 290 = 974 and, at 74 from the top, 2 pixels below the
    // 72-pixel header.
    panel_->adjustSize();
    panel_->move(width() - PANEL_RIGHT_GAP - PANEL_WIDTH, PANEL_TOP);
}

void Dashboard::close_notifications() {
    // panel_ is about to be cleared, so the address is kept here for the hiding and deleting at
    // the end.
    QFrame* panel = panel_.data();
    if (panel == nullptr) {
        return;
    }
    // Forgotten first, so a handler still in flight finds nothing to close;
    // destroyed on the next turn of the event loop, so a button release still
    // pending on the panel cannot land on the card that lies beneath it.
    panel_.clear();
    widgets::restyle_button(bell_, widgets::neutral_look(10));
    // Gone from the screen at once, although the object lives until the event loop deletes it.
    panel->hide();
    panel->deleteLater();
}

void Dashboard::mousePressEvent(QMouseEvent* event) {
    // Only presses that no child accepted arrive here. A press on the bell is taken by the button,
    // so the panel is not closed here and then opened again by the click. Both the position and
    // the geometry are in the page's coordinates.
    if (panel_ && !panel_->geometry().contains(event->position().toPoint())) {
        close_notifications();
    }
    Page::mousePressEvent(event);
}

void Dashboard::keyPressEvent(QKeyEvent* event) {
    // Escape is used up only while the panel is open; at other times it goes on to the base class
    // like any other key.
    if (event->key() == Qt::Key_Escape && panel_) {
        close_notifications();
        return;
    }
    Page::keyPressEvent(event);
}

void Dashboard::resizeEvent(QResizeEvent* event) {
    // The panel hangs from the right edge, so it has to be moved whenever the width changes.
    // width() already gives the new size here.
    Page::resizeEvent(event);
    place_panel();
}

} // namespace tallyrook::ui
