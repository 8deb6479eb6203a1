#pragma once

#include <utility>

#include <QColor>
#include <QComboBox>
#include <QString>

class QScrollArea;
class QWidget;

// The controls of the import dialog that the rest of the program does not
// use: its drop-down, the scrolling step page and their style sheets.
namespace tallyrook::ui::import_widgets {

// A scroll bar in ACCENT, darker under the pointer.
QString scrollbar_style();
QString combo_style();
QString radio_style();

// A read-only drop-down whose arrow is drawn in the palette's muted text
// colour: the style's own arrow is a light bevel that clashes with dark mode.
class ChoiceBox : public QComboBox {
    Q_OBJECT
public:
    explicit ChoiceBox(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor arrow_;
};

// A vertically scrolling page whose body has the window background.
std::pair<QScrollArea*, QWidget*> scrolling_page(const QString& name, QWidget* parent);

} // namespace tallyrook::ui::import_widgets
