#pragma once

#include <QColor>
#include <QFont>
#include <QLineEdit>
#include <QPushButton>
#include <QString>

#include "shell/theme.h"

class QFrame;
class QHBoxLayout;
class QLabel;
class QWidget;

// The building blocks every page is made of (header bar, panels, entries,
// buttons, labels), so pages share one look and decide only their layout.
namespace tallyrook::ui::widgets {

// Fonts of the pages, in pixels.
inline constexpr int TITLE_SIZE = 20;
inline constexpr int LABEL_SIZE = 12;
inline constexpr int SMALL_SIZE = 11;
inline constexpr int HEADER_SIZE = 11;

// A label in the given font and palette colour; its colour follows the
// appearance mode in force when it is built (pages are rebuilt on a change).
QLabel* make_label(const QString& text, const QFont& font, const theme::Pair& color, QWidget* parent);
QLabel* make_label(const QString& text, const QFont& font, const QColor& color, QWidget* parent);

// A 1 px line in BORDER.
QFrame* make_line(QWidget* parent);

// A rounded frame in a palette colour, in the appearance mode in force when
// it is painted. It draws its background itself and sets no style sheet, so
// the widgets inside keep the application's style.
QFrame* make_panel(const QString& object_name, const theme::Pair& background, int radius, QWidget* parent);

// A one-line entry on a rounded field in a palette colour behind a 1 px
// border, its text 8 px in from the border. It draws the field itself, as
// FlatButton draws itself, instead of taking a style sheet.
class RoundedEntry : public QLineEdit {
    Q_OBJECT
public:
    RoundedEntry(const theme::Pair& fill, const theme::Pair& border, int radius, QWidget* parent);

    // The border, in the appearance mode in force.
    QColor border_colour() const { return theme::color(border_); }
    void set_border(const theme::Pair& border);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    theme::Pair fill_;
    theme::Pair border_;
    int radius_;
};

// Style sheet of an entry: INPUT fill, BORDER outline turning ACCENT while the
// entry has focus, muted placeholder.
QString entry_style(int radius = 8);
QLineEdit* make_entry(const QString& placeholder, int height, QWidget* parent, int radius = 8);

struct ButtonLook {
    QColor background;
    QColor hover;
    QColor text;
    int radius = 10;
    bool bold = false;
};
// A push button in a ButtonLook: its background, turning to the hover colour
// under the pointer and darker while pressed, behind a 2 px border of the
// same colour that shows the text colour while the button has focus; faded
// while disabled. It draws itself: a style sheet on the first page's buttons
// made Qt set up its style-sheet machinery while the program started. A
// style sheet set on the button still decides its look.
class FlatButton : public QPushButton {
    Q_OBJECT
public:
    FlatButton(const QString& text, const ButtonLook& look, QWidget* parent);

    const ButtonLook& look() const { return look_; }
    void set_look(const ButtonLook& look);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ButtonLook look_;
};

// width 0 leaves the width to the layout.
QPushButton* make_button(const QString& text, int width, int height, const ButtonLook& look, QWidget* parent);
// A FlatButton takes the look (and its font); another button gets it as a style sheet.
void restyle_button(QPushButton* button, const ButtonLook& look);

// The neutral button of every page (INPUT, BORDER on hover).
ButtonLook neutral_look(int radius = 10);
// A filled button in a fixed colour with white text.
ButtonLook filled_look(const QColor& background, const QColor& hover, int radius = 10, bool bold = false);
// The same from two palette colours, resolved for the mode in force.
ButtonLook filled_look(const theme::Pair& background, const theme::Pair& hover, int radius = 10, bool bold = false);

// The 72 px header bar of a page: title and subtitle at the left; the caller
// adds its buttons to `buttons` (right-aligned, in the order added).
struct PageHeader {
    QFrame* bar = nullptr;
    QLabel* title = nullptr;
    QLabel* subtitle = nullptr;
    QHBoxLayout* buttons = nullptr;
};
PageHeader make_page_header(const QString& title, const QString& subtitle, QWidget* parent);

} // namespace tallyrook::ui::widgets
