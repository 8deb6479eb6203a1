#include "shell/style.h"

#include <algorithm>
#include <filesystem>

#include <QApplication>
#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleOption>
#include <QThreadPool>
#include <QWidget>

#ifndef _WIN32
#include <fontconfig/fontconfig.h>
#endif

#include "documents/pdf.h"
#include "shell/theme.h"
#include "storage/applog.h"

namespace tallyrook::ui::style {

namespace {

constexpr int DEFAULT_PIXEL_SIZE = 13;
constexpr const char* FONT_FILES[] = {"NotoSans-Regular.ttf", "NotoSans-Bold.ttf", "NotoSansBengali-Regular.ttf",
                                      "NotoSansBengali-Bold.ttf"};

QString rgba(const QColor& c) {
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

QColor with_alpha(QColor c, int alpha) {
    c.setAlpha(alpha);
    return c;
}

bool system_has_family(const char* family) {
#ifdef _WIN32
    return QFontDatabase::families().contains(QString::fromUtf8(family));
#else
    // fontconfig answers at once from its own list.
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
    const bool found = fonts != nullptr && fonts->nfont > 0;
    if (fonts != nullptr) {
        FcFontSetDestroy(fonts);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return found;
#endif
}

void register_font_files() {
    for (const char* name : FONT_FILES) {
        const std::filesystem::path file = core::pdf::font_dir() / name;
        std::error_code ec;
        if (!std::filesystem::exists(file, ec)) {
            continue;
        }
        if (QFontDatabase::addApplicationFont(QString::fromStdString(file.string())) < 0) {
            core::applog::warning("ui.style", "Could not register font " + file.string());
        }
    }
}

} // namespace

QStringList font_families() {
    // Qt shapes a Bengali run with the first family that has each character:
    // with Noto Sans first, the run's spaces and punctuation came from a face
    // without Bengali shaping tables, and every page with Bengali text logged
    // "OpenType support missing". The UI cut of Noto Sans Bengali covers them
    // with Latin-sized line metrics, so labels keep their height; Noto Sans
    // Bengali stays last for a system without the UI cut.
    static const QStringList families = [] {
        QStringList list{QStringLiteral("Noto Sans Bengali UI"), QStringLiteral("Noto Sans"),
                         QStringLiteral("Noto Sans Bengali")};
#ifdef _WIN32
        list.prepend(QStringLiteral("Segoe UI"));
#endif
        return list;
    }();
    return families;
}

QFont font(int pixel_size, bool bold) {
    QFont f;
    f.setFamilies(font_families());
    f.setPixelSize(pixel_size);
    f.setBold(bold);
    return f;
}

void install_fonts() {
    // The PDF fonts are the system's own Noto files: when fontconfig already
    // gives Qt both families, registering the same files again only costs the
    // start-up a second read of them.
    if (!system_has_family("Noto Sans") || !system_has_family("Noto Sans Bengali")) {
        register_font_files();
    }
    // Qt reads the system's whole font list at its first font query: 2 to 3
    // ms with a few hundred fonts. Read on Qt's pool, it overlaps the building
    // of the window, whose first font is needed only when the first page lays
    // out its text; a query made before it is done waits for it, as Qt's
    // font database is behind a lock. The application waits for the pool's
    // tasks before it goes.
    QThreadPool::globalInstance()->start([] { QFontDatabase::families(); });
    QApplication::setFont(font(DEFAULT_PIXEL_SIZE));
}

ButtonColours button_colours(const QColor& background, const QColor& hover, const QColor& text) {
    return {hover.darker(112), with_alpha(text, 150), with_alpha(background, 110), with_alpha(text, 130)};
}

void fill_rounded(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill, const QColor& border,
                  int border_width) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(rect, radius, radius);
    painter.fillPath(shape, fill);
    // A border of the fill's own colour would only darken the antialiased edge.
    if (border_width > 0 && border != fill) {
        QPainterPath inside;
        const qreal inner = std::max<qreal>(0, radius - border_width);
        inside.addRoundedRect(rect.adjusted(border_width, border_width, -border_width, -border_width), inner, inner);
        painter.fillPath(shape.subtracted(inside), border);
    }
    painter.restore();
}

QString button_style(const QColor& background, const QColor& hover, const QColor& text, int radius) {
    const ButtonColours colours = button_colours(background, hover, text);
    const QString base = QStringLiteral("QPushButton { background-color: %1; color: %2; border: 2px solid %1;"
                                        " border-radius: %3px; padding: 0 12px; }"
                                        "QPushButton:hover { background-color: %4; border-color: %4; }"
                                        "QPushButton:pressed { background-color: %5; border-color: %5; }"
                                        "QPushButton:focus { border-color: %6; }"
                                        "QPushButton:disabled { background-color: %7; color: %8; border-color: %7; }")
                             .arg(rgba(background), rgba(text))
                             .arg(radius)
                             .arg(rgba(hover), rgba(colours.pressed), rgba(colours.focus_border),
                                  rgba(colours.disabled_fill), rgba(colours.disabled_text));
    return base;
}

QString outline_button_style(const QColor& border, const QColor& hover, const QColor& text, int radius) {
    return QStringLiteral("QPushButton { background-color: transparent; color: %1; border: 1px solid %2;"
                          " border-radius: %3px; padding: 0 12px; }"
                          "QPushButton:hover { background-color: %4; }"
                          "QPushButton:pressed { background-color: %5; }"
                          "QPushButton:focus { border: 2px solid %2; }")
        .arg(rgba(text), rgba(border))
        .arg(radius)
        .arg(rgba(hover), rgba(hover.darker(112)));
}

QString frame_style(const QString& object_name, const QColor& background, int radius, const QColor& border,
                    int border_width) {
    QString css = QStringLiteral("#%1 { background-color: %2; border-radius: %3px;")
                      .arg(object_name, rgba(background))
                      .arg(radius);
    if (border.isValid() && border_width > 0) {
        css += QStringLiteral(" border: %1px solid %2;").arg(border_width).arg(rgba(border));
    } else {
        css += QStringLiteral(" border: none;");
    }
    css += QStringLiteral(" }");
    return css;
}

namespace {

constexpr int SCROLLBAR_EXTENT = 12;
constexpr int SCROLLBAR_MARGIN = 2;
constexpr int HANDLE_MIN = 30;
constexpr int HANDLE_RADIUS = 4;

class AppStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void polish(QWidget* widget) override {
        QProxyStyle::polish(widget);
        // The handle lights up under the pointer.
        if (qobject_cast<QScrollBar*>(widget) != nullptr) {
            widget->setAttribute(Qt::WA_Hover);
        }
    }
    using QProxyStyle::polish;

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        switch (metric) {
        case PM_ScrollBarExtent:
            return SCROLLBAR_EXTENT;
        case PM_ScrollBarSliderMin:
            return HANDLE_MIN;
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget) const override {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (control != CC_ScrollBar || bar == nullptr) {
            return QProxyStyle::subControlRect(control, option, sub, widget);
        }
        // The handle runs along the whole bar less its margin; its length is
        // the visible share of the content, at least HANDLE_MIN.
        const QRect groove =
            option->rect.adjusted(SCROLLBAR_MARGIN, SCROLLBAR_MARGIN, -SCROLLBAR_MARGIN, -SCROLLBAR_MARGIN);
        const bool horizontal = bar->orientation == Qt::Horizontal;
        const int length = horizontal ? groove.width() : groove.height();
        int handle = length;
        if (bar->maximum != bar->minimum) {
            const qint64 range = static_cast<qint64>(bar->maximum) - bar->minimum;
            handle = static_cast<int>(static_cast<qint64>(bar->pageStep) * length / (range + bar->pageStep));
            handle = std::min(std::max(handle, HANDLE_MIN), length);
        }
        const int start = sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition,
                                                  std::max(0, length - handle), bar->upsideDown);
        const QRect slider = horizontal ? QRect(groove.left() + start, groove.top(), handle, groove.height())
                                        : QRect(groove.left(), groove.top() + start, groove.width(), handle);
        switch (sub) {
        case SC_ScrollBarGroove:
            return groove;
        case SC_ScrollBarSlider:
            return slider;
        case SC_ScrollBarSubPage:
            return horizontal ? QRect(groove.topLeft(), QPoint(slider.left() - 1, groove.bottom()))
                              : QRect(groove.topLeft(), QPoint(groove.right(), slider.top() - 1));
        case SC_ScrollBarAddPage:
            return horizontal ? QRect(QPoint(slider.right() + 1, groove.top()), groove.bottomRight())
                              : QRect(QPoint(groove.left(), slider.bottom() + 1), groove.bottomRight());
        default:
            // No arrow buttons.
            return {};
        }
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override {
        if (control != CC_ScrollBar) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        // Only the handle: the bar itself shows what lies beneath it.
        const QRect slider = subControlRect(control, option, SC_ScrollBarSlider, widget);
        const bool lit = (option->activeSubControls & SC_ScrollBarSlider) != 0 &&
                         (option->state & (State_MouseOver | State_Sunken)) != 0;
        fill_rounded(*painter, QRectF(slider), HANDLE_RADIUS,
                     theme::color(lit ? theme::SCROLL_HANDLE_HOVER : theme::SCROLL_HANDLE));
    }
};

} // namespace

QStyle* make_app_style(QStyle* base) {
    return new AppStyle(base);
}

QString scrollbar_style() {
    return QStringLiteral(
               "QScrollBar:vertical { background: transparent; width: 12px; margin: 2px; border: none; }"
               "QScrollBar:horizontal { background: transparent; height: 12px; margin: 2px; border: none; }"
               "QScrollBar::handle:vertical { background: %1; border-radius: 4px; min-height: 30px; }"
               "QScrollBar::handle:horizontal { background: %1; border-radius: 4px; min-width: 30px; }"
               "QScrollBar::handle:hover, QScrollBar::handle:pressed { background: %2; }"
               "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }"
               "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
        .arg(rgba(theme::color(theme::SCROLL_HANDLE)), rgba(theme::color(theme::SCROLL_HANDLE_HOVER)));
}

namespace {

constexpr char THEMED[] = "tallyrook_themed_scrollbar";

// Whether a widget above this one has a style sheet: its rules, which may
// style scroll bars, then reach the bar instead of the program's style.
bool under_style_sheet(const QWidget* widget) {
    for (const QWidget* above = widget->parentWidget(); above != nullptr; above = above->parentWidget()) {
        if (!above->styleSheet().isEmpty()) {
            return true;
        }
    }
    return false;
}

class ScrollbarTheming : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            if (auto* bar = qobject_cast<QScrollBar*>(watched);
                bar != nullptr &&
                ((bar->styleSheet().isEmpty() && under_style_sheet(bar)) || bar->property(THEMED).toBool())) {
                bar->setProperty(THEMED, true);
                bar->setStyleSheet(scrollbar_style());
            }
        }
        return false;
    }
};

} // namespace

void theme_scrollbars() {
    static ScrollbarTheming* filter = nullptr;
    if (filter != nullptr || qApp == nullptr) {
        return;
    }
    filter = new ScrollbarTheming(qApp);
    qApp->installEventFilter(filter);
    theme::on_theme_change([] {
        const QString sheet = scrollbar_style();
        for (QWidget* widget : QApplication::allWidgets()) {
            if (widget->property(THEMED).toBool()) {
                widget->setStyleSheet(sheet);
            }
        }
    });
}

void set_background(QWidget* widget, const QColor& background) {
    QPalette p = widget->palette();
    p.setColor(QPalette::Window, background);
    widget->setPalette(p);
    widget->setAutoFillBackground(true);
}

void set_text_color(QWidget* widget, const QColor& text) {
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::ButtonText, text);
    widget->setPalette(p);
}

} // namespace tallyrook::ui::style
