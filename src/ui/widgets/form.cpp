#include "widgets/form.h"

#include <algorithm>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyleOption>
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
        style::fill_rounded(painter, QRectF(rect()), radius_, colour);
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

// ---- RoundedEntry ----

RoundedEntry::RoundedEntry(const theme::Pair& fill, const theme::Pair& border, int radius, QWidget* parent)
    : QLineEdit(parent), fill_(fill), border_(border), radius_(radius) {
    setFrame(false);
    // The border's pixel and 8 more on each side; the border's row above and below.
    setTextMargins(9, 1, 9, 1);
    QPalette p = palette();
    // The field is drawn here; the line edit itself paints no background.
    p.setColor(QPalette::Base, Qt::transparent);
    QColor text = theme::color(theme::TEXT);
    p.setColor(QPalette::Text, text);
    // The placeholder at half the text's opacity, as Qt gives a style sheet's text colour.
    text.setAlpha((text.alpha() + 1) / 2);
    p.setColor(QPalette::PlaceholderText, text);
    setPalette(p);
}

void RoundedEntry::set_border(const theme::Pair& border) {
    border_ = border;
    update();
}

void RoundedEntry::paintEvent(QPaintEvent* event) {
    {
        QPainter painter(this);
        style::fill_rounded(painter, QRectF(rect()), radius_, theme::color(fill_), theme::color(border_), 1);
    }
    QLineEdit::paintEvent(event);
}

// ---- FlatButton ----

namespace {

// The box the program's buttons have always had around their contents.
constexpr int BUTTON_BORDER = 2;
constexpr int BUTTON_PADDING = 12;

} // namespace

FlatButton::FlatButton(const QString& text, const ButtonLook& look, QWidget* parent) : QPushButton(text, parent) {
    // Repainted as the pointer comes and goes, for the hover colour.
    setAttribute(Qt::WA_Hover);
    set_look(look);
}

void FlatButton::set_look(const ButtonLook& look) {
    look_ = look;
    setFont(style::font(LABEL_SIZE, look.bold));
    // Not used for drawing; it keeps the button's colours where the rest of
    // the program's widgets keep theirs.
    QPalette p = palette();
    p.setColor(QPalette::Button, look.background);
    p.setColor(QPalette::ButtonText, look.text);
    setPalette(p);
    updateGeometry();
    update();
}

QSize FlatButton::sizeHint() const {
    if (!styleSheet().isEmpty()) {
        return QPushButton::sizeHint();
    }
    ensurePolished();
    // The contents as QPushButton measures them: the icon and 4 px, then the
    // text, or the width of "XXXX" when there is neither.
    int w = 0;
    int h = 0;
    if (!icon().isNull()) {
        w = iconSize().width() + 4;
        h = iconSize().height();
    }
    const bool empty = text().isEmpty();
    const QSize measured = fontMetrics().size(Qt::TextShowMnemonic, empty ? QStringLiteral("XXXX") : text());
    if (!empty || w == 0) {
        w += measured.width();
    }
    if (!empty || h == 0) {
        h = std::max(h, measured.height());
    }
    return {w + 2 * (BUTTON_PADDING + BUTTON_BORDER), h + 2 * BUTTON_BORDER};
}

void FlatButton::paintEvent(QPaintEvent* event) {
    if (!styleSheet().isEmpty()) {
        QPushButton::paintEvent(event);
        return;
    }
    QStyleOptionButton option;
    initStyleOption(&option);
    const style::ButtonColours colours = style::button_colours(look_.background, look_.hover, look_.text);
    QColor fill = look_.background;
    QColor edge = look_.background;
    QColor ink = look_.text;
    if (option.state & QStyle::State_MouseOver) {
        fill = edge = look_.hover;
    }
    if (option.state & QStyle::State_Sunken) {
        fill = edge = colours.pressed;
    }
    if (option.state & QStyle::State_HasFocus) {
        edge = colours.focus_border;
    }
    if (!(option.state & QStyle::State_Enabled)) {
        fill = edge = colours.disabled_fill;
        ink = colours.disabled_text;
    }
    QPainter painter(this);
    style::fill_rounded(painter, QRectF(rect()), look_.radius, fill, edge, BUTTON_BORDER);

    option.rect = rect().adjusted(BUTTON_BORDER + BUTTON_PADDING, BUTTON_BORDER, -(BUTTON_BORDER + BUTTON_PADDING),
                                  -BUTTON_BORDER);
    option.palette.setColor(QPalette::ButtonText, ink);
    style()->drawControl(QStyle::CE_PushButtonLabel, &option, &painter, this);
    if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(option);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

QPushButton* make_button(const QString& text, int width, int height, const ButtonLook& look, QWidget* parent) {
    auto* button = new FlatButton(text, look, parent);
    if (width > 0) {
        button->setFixedWidth(width);
    }
    button->setFixedHeight(height);
    button->setCursor(Qt::PointingHandCursor);
    // A click must not leave the focus frame on the button; the keyboard
    // still reaches it with Tab, and then the frame shows where it is.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

void restyle_button(QPushButton* button, const ButtonLook& look) {
    if (auto* flat = qobject_cast<FlatButton*>(button)) {
        flat->set_look(look);
        return;
    }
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
