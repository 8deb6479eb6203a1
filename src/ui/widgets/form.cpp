#include "widgets/form.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/style.h"

namespace tallyrook::ui::widgets {

namespace {

QString css_color(const QColor& c) {
    return c.name(QColor::HexRgb);
}

// A panel that draws its own rounded background. With a style sheet, every
// widget inside the panel went through Qt's style-sheet style to be polished
// and painted, which made the pages that are built of panels measurably
// slower to build; the picture is the same.
class RoundedPanel : public QFrame {
public:
    RoundedPanel(const theme::Pair& background, int radius, QWidget* parent)
        : QFrame(parent), background_(background), radius_(radius) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The colour of the appearance mode in force when painted.
        const QColor colour = theme::color(background_);
        if (radius_ <= 0) {
            painter.fillRect(rect(), colour);
            return;
        }
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), radius_, radius_);
        painter.fillPath(shape, colour);
    }

private:
    theme::Pair background_;
    int radius_;
};

} // namespace

QLabel* make_label(const QString& text, const QFont& font, const theme::Pair& color, QWidget* parent) {
    return make_label(text, font, theme::color(color), parent);
}

QLabel* make_label(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    style::set_text_color(label, color);
    return label;
}

QFrame* make_line(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    style::set_background(line, theme::color(theme::BORDER));
    return line;
}

QFrame* make_panel(const QString& object_name, const theme::Pair& background, int radius, QWidget* parent) {
    auto* panel = new RoundedPanel(background, radius, parent);
    panel->setObjectName(object_name);
    return panel;
}

QString entry_style(int radius) {
    return QStringLiteral("QLineEdit { background-color: %1; color: %2; border: 1px solid %3; border-radius: %4px;"
                          " padding: 0 8px; selection-background-color: %5; }"
                          "QLineEdit:focus { border-color: %5; }")
        .arg(css_color(theme::color(theme::INPUT)), css_color(theme::color(theme::TEXT)),
             css_color(theme::color(theme::BORDER)))
        .arg(radius)
        .arg(css_color(theme::color(theme::ACCENT)));
}

QLineEdit* make_entry(const QString& placeholder, int height, QWidget* parent, int radius) {
    auto* entry = new QLineEdit(parent);
    entry->setPlaceholderText(placeholder);
    entry->setFixedHeight(height);
    entry->setFont(style::font(LABEL_SIZE));
    entry->setStyleSheet(entry_style(radius));
    QPalette p = entry->palette();
    p.setColor(QPalette::PlaceholderText, theme::color(theme::TEXT_MUTED));
    entry->setPalette(p);
    return entry;
}

QPushButton* make_button(const QString& text, int width, int height, const ButtonLook& look, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    if (width > 0) {
        button->setFixedWidth(width);
    }
    button->setFixedHeight(height);
    button->setCursor(Qt::PointingHandCursor);
    // A click must not leave the focus frame on the button; the keyboard
    // still reaches it with Tab, and then the frame shows where it is.
    button->setFocusPolicy(Qt::TabFocus);
    restyle_button(button, look);
    return button;
}

void restyle_button(QPushButton* button, const ButtonLook& look) {
    button->setFont(style::font(LABEL_SIZE, look.bold));
    button->setStyleSheet(style::button_style(look.background, look.hover, look.text, look.radius));
}

ButtonLook neutral_look(int radius) {
    return {theme::color(theme::INPUT), theme::color(theme::BORDER), theme::color(theme::TEXT), radius, false};
}

ButtonLook filled_look(const QColor& background, const QColor& hover, int radius, bool bold) {
    return {background, hover, QColor(Qt::white), radius, bold};
}

ButtonLook filled_look(const theme::Pair& background, const theme::Pair& hover, int radius, bool bold) {
    return filled_look(theme::color(background), theme::color(hover), radius, bold);
}

PageHeader make_page_header(const QString& title, const QString& subtitle, QWidget* parent) {
    PageHeader header;
    header.bar = new QFrame(parent);
    header.bar->setObjectName(QStringLiteral("page_header"));
    header.bar->setFixedHeight(72);
    style::set_background(header.bar, theme::color(theme::CARD));
    auto* row = new QHBoxLayout(header.bar);
    row->setContentsMargins(24, 0, 20, 0);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addStretch(1);
    header.title = make_label(title, style::font(TITLE_SIZE, true), theme::TEXT, header.bar);
    header.subtitle = make_label(subtitle, style::font(SMALL_SIZE), theme::TEXT_MUTED, header.bar);
    texts->addWidget(header.title);
    texts->addWidget(header.subtitle);
    texts->addStretch(1);
    row->addLayout(texts);
    row->addStretch(1);
    header.buttons = new QHBoxLayout;
    header.buttons->setSpacing(8);
    row->addLayout(header.buttons);
    return header;
}

} // namespace tallyrook::ui::widgets
