/*
 * Builds the navigation column from top to bottom and keeps its highlight and colours current. A
 * click on an entry first moves the highlight through set_active and then calls on_navigate_ with
 * the section name; set_active_section moves the highlight alone. Colours follow the appearance
 * mode in two ways: the entries look theirs up whenever they paint, while the labels, the
 * separator and the background hold plain colours that restyle sets again after each change. The
 * constructor therefore creates every child before its first restyle and subscribes to theme
 * changes last.
 */
#include "shell/sidebar.h"

#include <QAbstractButton>
#include <QFocusEvent>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "documents/image.h"
#include "shell/icons.h"
#include "shell/picture.h"
#include "shell/style.h"
#include "shell/theme.h"
#include "storage/app_info.h"

namespace tallyrook::ui {

namespace {

constexpr int BRAND_PX = 20;
constexpr int BRAND_SUBTITLE_PX = 11;
constexpr int NAV_PX = 13;
constexpr int CAPTION_PX = 10;
constexpr int FOOTER_PX = 10;
constexpr int BRAND_ICON_PX = 44;
constexpr int FALLBACK_ICON_PX = 36;
constexpr int NAV_ICON_PX = 18;
constexpr int NAV_RADIUS = 10;
constexpr int NAV_SPACING = 10;
constexpr int NAV_PADDING_LEFT = 14;

// These name palette entries, not finished colours: theme::color resolves them at each use, so
// they stay valid across a mode change.
const theme::Pair& ACTIVE_BG = theme::SIDEBAR_ACTIVE;
const theme::Pair& ACTIVE_BORDER = theme::ACCENT;
const theme::Pair& HOVER_COLOR = theme::HOVER_NEUTRAL;
const theme::Pair& SIDEBAR_BG = theme::CARD;

// One navigation entry: painted by hand so that the icon, its spacing, the
// rounded highlight and the hover all resolve the palette at paint time and
// follow the appearance mode without a rebuild.
class NavButton : public QAbstractButton {
public:
    NavButton(const QString& label, const char* icon, QWidget* parent) : QAbstractButton(parent), icon_name_(icon) {
        setText(label);
        setFont(style::font(NAV_PX));
        setFixedHeight(Sidebar::NAV_BUTTON_HEIGHT);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
        // Tab reaches the entry but a click does not focus it, so clicking leaves the keyboard
        // focus where it was.
        setFocusPolicy(Qt::TabFocus);
        // Makes Qt repaint the entry when the pointer enters or leaves, which the underMouse test
        // in paintEvent relies on.
        setAttribute(Qt::WA_Hover);
        setAccessibleName(label);
        setProperty("icon_name", QString::fromLatin1(icon));
    }

    void set_active(bool active) {
        active_ = active;
        setProperty("active", active);
        update();
    }
    bool is_active() const { return active_; }

    // 220 - 20 = 200 pixels wide: the column less the navigation layout's margin of 10 on either
    // side.
    QSize sizeHint() const override { return {Sidebar::SIDEBAR_WIDTH - 20, Sidebar::NAV_BUTTON_HEIGHT}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        // A 1-pixel pen is centred on its path, so the half-pixel inset keeps the outline inside
        // the widget: at 200 x 44 the box runs from 0.5 to 199.5 and from 0.5 to 43.5.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor fill = Qt::transparent;
        QColor border = Qt::transparent;
        // The active state wins over hover, so the current section looks the same with the pointer
        // on it.
        if (active_) {
            fill = theme::color(ACTIVE_BG);
            border = theme::color(ACTIVE_BORDER);
        } else if (underMouse() || isDown()) {
            fill = theme::color(HOVER_COLOR);
        }
        QPainterPath shape;
        shape.addRoundedRect(box, NAV_RADIUS, NAV_RADIUS);
        p.fillPath(shape, fill);
        if (border.alpha() > 0) {
            p.setPen(QPen(border, 1));
            p.drawPath(shape);
        }
        // Keyboard focus is a dotted ring inside the entry in the muted text
        // colour: the solid accent outline belongs to the active entry alone,
        // and focus that merely fell here (a page replaced, a click elsewhere)
        // is not drawn at all.
        if (keyboard_focus_ && hasFocus()) {
            QPainterPath ring;
            // Inset by 3 with the radius reduced by 3, from 10 to 7, so the ring's corners run
            // parallel to the outline's.
            ring.addRoundedRect(box.adjusted(3, 3, -3, -3), NAV_RADIUS - 3, NAV_RADIUS - 3);
            p.setPen(QPen(theme::color(theme::TEXT_MUTED), 1, Qt::DotLine));
            p.drawPath(ring);
        }
        const QPixmap& glyph = icons::load(icon_name_, NAV_ICON_PX)->pixmap();
        const int icon_y = (height() - NAV_ICON_PX) / 2;
        p.drawPixmap(NAV_PADDING_LEFT, icon_y, glyph);
        p.setPen(theme::color(active_ ? theme::TEXT : theme::TEXT_NAV));
        p.setFont(font());
        // The text starts at 14 + 18 + 10 = 42 and stops 8 pixels before the right edge, which
        // leaves 150 pixels in an entry 200 wide.
        const int text_x = NAV_PADDING_LEFT + NAV_ICON_PX + NAV_SPACING;
        p.drawText(QRect(text_x, 0, width() - text_x - 8, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

    void focusInEvent(QFocusEvent* event) override {
        const Qt::FocusReason reason = event->reason();
        // Only focus that arrived by keyboard earns the ring; the reason is known only in this
        // event, so it is remembered for paintEvent.
        keyboard_focus_ = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                          reason == Qt::ShortcutFocusReason;
        QAbstractButton::focusInEvent(event);
    }

    void focusOutEvent(QFocusEvent* event) override {
        keyboard_focus_ = false;
        QAbstractButton::focusOutEvent(event);
    }

private:
    // Kept as a bare pointer and read at every paint, so the string must outlive the button;
    // nav_items supplies literals.
    const char* icon_name_;
    bool active_ = false;
    bool keyboard_focus_ = false;
};

// The bundled application picture at 44 pixels, reduced with Lanczos-3 so its
// edges stay smooth; an empty pixmap when the file is missing or unreadable.
QPixmap brand_picture(qreal ratio) {
    // app_picture throws for an unreadable file; whatever fails in here ends as an empty pixmap,
    // so the window still opens, with the drawn icon instead.
    try {
        const core::image::Image* picture = app_picture();
        if (picture == nullptr) {
            return {};
        }
        // Device pixels, rounded to the nearest: a ratio of 1.5 gives 66, and 1.2 gives 52.8,
        // hence 53. Setting the same ratio on the pixmap below brings it back to 44 logical
        // pixels.
        const int side = static_cast<int>(BRAND_ICON_PX * ratio + 0.5);
        QPixmap pm = QPixmap::fromImage(to_qimage(core::image::resize_lanczos3(*picture, side, side)));
        pm.setDevicePixelRatio(ratio);
        return pm;
    } catch (...) {
        return {};
    }
}

QLabel* make_label(const QString& text, const QString& name, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setFont(font);
    return label;
}

} // namespace

const std::vector<Sidebar::NavItem>& Sidebar::nav_items() {
    // The order here is the order on screen, and each label is also the key in buttons_ and the
    // name given to on_navigate_. LowStock and BestSellers are sections too but have no entry.
    static const std::vector<NavItem> items = {
        {"Dashboard", "dashboard"}, {"Products", "box"},     {"Sales", "cart"},
        {"Invoices", "receipt"},    {"Customers", "person"}, {"Reports", "chart"},
        {"History", "clipboard"},   {"Backup", "disk"},      {"Settings", "gear"},
    };
    return items;
}

Sidebar::Sidebar(QWidget* parent, std::function<void(const QString&)> on_navigate)
    : QWidget(parent), on_navigate_(std::move(on_navigate)) {
    setObjectName(QStringLiteral("sidebar"));
    setFixedWidth(SIDEBAR_WIDTH);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* brand = new QVBoxLayout();
    brand->setContentsMargins(16, 24, 16, 8);
    brand->setSpacing(4);
    brand_icon_ = new QLabel(this);
    brand_icon_->setObjectName(QStringLiteral("brand_icon"));
    brand_icon_->setAlignment(Qt::AlignCenter);
    const QPixmap picture = brand_picture(devicePixelRatioF());
    if (!picture.isNull()) {
        brand_icon_->setPixmap(picture);
        brand_icon_->setFixedSize(BRAND_ICON_PX, BRAND_ICON_PX);
    } else {
        // No pixmap is set yet: the flag tells restyle to draw the fallback icon, now and after
        // each mode change, as its colour depends on the mode. The bundled picture is set once.
        brand_is_drawn_ = true;
        brand_icon_->setFixedSize(BRAND_ICON_PX, BRAND_ICON_PX);
    }
    brand->addWidget(brand_icon_, 0, Qt::AlignHCenter);
    brand_name_ =
        make_label(QString::fromUtf8(core::APP_NAME), QStringLiteral("brand_name"), style::font(BRAND_PX, true), this);
    brand->addWidget(brand_name_, 0, Qt::AlignHCenter);
    brand_subtitle_ = make_label(QStringLiteral("Inventory Manager"), QStringLiteral("brand_subtitle"),
                                 style::font(BRAND_SUBTITLE_PX), this);
    brand->addWidget(brand_subtitle_, 0, Qt::AlignHCenter);
    column->addLayout(brand);

    auto* rule = new QVBoxLayout();
    rule->setContentsMargins(16, 12, 16, 8);
    separator_ = new QFrame(this);
    separator_->setObjectName(QStringLiteral("sidebar_separator"));
    separator_->setFixedHeight(1);
    rule->addWidget(separator_);
    column->addLayout(rule);

    auto* caption_row = new QVBoxLayout();
    caption_row->setContentsMargins(20, 0, 16, 6);
    caption_ =
        make_label(QStringLiteral("NAVIGATION"), QStringLiteral("nav_caption"), style::font(CAPTION_PX, true), this);
    caption_row->addWidget(caption_, 0, Qt::AlignLeft);
    column->addLayout(caption_row);

    auto* nav = new QVBoxLayout();
    nav->setContentsMargins(10, 0, 10, 0);
    nav->setSpacing(4); // 2 above and 2 below each button
    std::vector<icons::IconPtr> glyphs;
    for (const NavItem& item : nav_items()) {
        glyphs.push_back(icons::load(item.icon, NAV_ICON_PX));
        const QString name = QString::fromLatin1(item.label);
        auto* button = new NavButton(name, item.icon, this);
        button->setObjectName(QStringLiteral("nav_") + name);
        // The name is captured by value because the loop's copy is gone by the time of a click.
        // The highlight moves before the callback runs, so a set_active_section call made during
        // navigation has the last word.
        connect(button, &QAbstractButton::clicked, this, [this, name] {
            set_active(name);
            if (on_navigate_) {
                on_navigate_(name);
            }
        });
        nav->addWidget(button);
        buttons_[name] = button;
    }
    // Painted with the window: drawn meanwhile, while the first page is built.
    icons::draw_ahead(glyphs);
    column->addLayout(nav);
    column->addStretch(1);

    footer_ = make_label(QStringLiteral("v%1  \u2022  %2")
                             .arg(QString::fromLatin1(core::APP_VERSION), QString::fromLatin1(core::RELEASE_YEAR)),
                         QStringLiteral("sidebar_footer"), style::font(FOOTER_PX), this);
    column->addWidget(footer_, 0, Qt::AlignHCenter);
    column->addSpacing(12);

    // Needs all the labels and the separator to exist, since it uses their pointers unchecked. The
    // set_active call after it highlights the starting section without calling on_navigate_.
    restyle();
    set_active(active_section_);
    theme::on_theme_change([this] { restyle(); }, this);
}

void Sidebar::restyle() {
    style::set_background(this, theme::color(SIDEBAR_BG));
    if (brand_is_drawn_) {
        brand_icon_->setPixmap(icons::load("box", FALLBACK_ICON_PX, theme::ICON_BLUE)->pixmap());
    }
    style::set_text_color(brand_name_, theme::color(theme::TEXT));
    style::set_text_color(brand_subtitle_, theme::color(theme::TEXT_MUTED));
    style::set_background(separator_, theme::color(theme::HOVER_NEUTRAL));
    style::set_text_color(caption_, theme::color(theme::TEXT_MUTED));
    style::set_text_color(footer_, theme::color(theme::TEXT_FAINT));
    update();
}

QAbstractButton* Sidebar::button(const QString& section_name) const {
    // A lookup with find adds no entry for an unknown name; operator[] would insert a null button
    // that set_active later dereferences.
    auto it = buttons_.find(section_name);
    return it == buttons_.end() ? nullptr : it->second;
}

void Sidebar::set_active_section(const QString& section_name) {
    // Without this test a name such as LowStock would match no button in set_active and leave the
    // column with no highlight at all.
    if (buttons_.count(section_name) != 0) {
        set_active(section_name);
    }
}

void Sidebar::set_active(const QString& name) {
    for (auto& [section, button] : buttons_) {
        // The cast holds because the constructor puts nothing but NavButtons into the map.
        // Visiting all of them clears the old highlight in the same pass that sets the new one.
        static_cast<NavButton*>(button)->set_active(section == name);
    }
    active_section_ = name;
}

} // namespace tallyrook::ui
