#include <QLineEdit>
#include <QListView>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

#include "ui_test_support.h"
#include "widgets/form.h"
#include "widgets/row_table.h"
#include "widgets/suggestion_popup.h"

using tallyrook::ui::widgets::ACTION_ICON_ROLE;
using tallyrook::ui::widgets::Column;
using tallyrook::ui::widgets::default_look;
using tallyrook::ui::widgets::HeaderBar;
using tallyrook::ui::widgets::RowTableView;
using tallyrook::ui::widgets::SuggestionPopup;
namespace widgets = tallyrook::ui::widgets;

namespace {

// An entry with a popup of at most 6 rows of 28 px, in a shown window.
struct PopupFixture {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QLineEdit* entry = new QLineEdit(window.get());
    QLineEdit* other = new QLineEdit(window.get());
    SuggestionPopup* popup = new SuggestionPopup(entry, 6, 28);
    PopupFixture() {
        auto* layout = new QVBoxLayout(window.get());
        layout->addWidget(entry);
        layout->addWidget(other);
        window->resize(300, 200);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        entry->setFocus();
    }
    void show(int count) {
        popup->show_rows(count, [](int row) { return QStringLiteral("row %1").arg(row); });
    }
};

// A table of `rows` rows, the last column carrying a trash icon on odd rows.
struct TableFixture {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QStandardItemModel model;
    RowTableView* view;
    explicit TableFixture(int rows)
        : view(new RowTableView({{"ID", 45}, {"NAME", 175}, {"", 0}}, default_look(), window.get())) {
        model.setColumnCount(3);
        for (int r = 0; r < rows; ++r) {
            QList<QStandardItem*> items{new QStandardItem(QString::number(r)), new QStandardItem("name"),
                                        new QStandardItem()};
            if (r % 2 == 1) {
                items[2]->setData(QStringLiteral("trash"), ACTION_ICON_ROLE);
            }
            model.appendRow(items);
        }
        view->setModel(&model);
        auto* layout = new QVBoxLayout(window.get());
        layout->addWidget(view);
        window->resize(500, 300);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
};

} // namespace

class TestWidgets : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void popup_shows_under_the_entry_with_the_first_row_selected() {
        const struct {
            int count;
            int height;
        } cases[] = {{1, 28 + 4}, {6, 6 * 28 + 4}, {40, 6 * 28 + 4}};
        for (const auto& c : cases) {
            PopupFixture f;
            f.show(c.count);
            QVERIFY(f.popup->is_shown());
            QCOMPARE(f.popup->current_row(), 0);
            QCOMPARE(f.popup->height(), c.height);
            QCOMPARE(f.popup->width(), f.entry->width());
            QCOMPARE(f.popup->geometry().topLeft(), f.entry->mapToGlobal(QPoint(0, f.entry->height() + 2)));
            // Showing the list never takes the focus from the entry.
            QVERIFY(f.entry->hasFocus());
        }
        PopupFixture f;
        f.show(3);
        f.show(0);
        QVERIFY(!f.popup->is_shown());
    }

    // Wherever the entry sits, the whole list stays on the screen: above an
    // entry at the bottom edge, pulled back from the right edge.
    void popup_stays_on_the_screen_data() {
        QTest::addColumn<QString>("corner");
        QTest::newRow("bottom") << QStringLiteral("bottom");
        QTest::newRow("bottom right") << QStringLiteral("bottom right");
    }

    void popup_stays_on_the_screen() {
        QFETCH(QString, corner);
        PopupFixture f;
        const QRect screen = f.entry->screen()->availableGeometry();
        const int x = corner.contains(QStringLiteral("right")) ? screen.right() - 100 : screen.left() + 10;
        f.window->move(x, screen.bottom() - 60);
        QTRY_COMPARE(f.window->pos(), QPoint(x, screen.bottom() - 60));
        f.show(6);
        QVERIFY(f.popup->is_shown());
        QVERIFY2(screen.contains(f.popup->geometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                      .arg(f.popup->x())
                                                                      .arg(f.popup->y())
                                                                      .arg(f.popup->width())
                                                                      .arg(f.popup->height())));
        QCOMPARE(f.popup->geometry().bottom() + 1, f.entry->mapToGlobal(QPoint(0, 0)).y() - 2);
    }

    void a_long_row_gives_way_before_its_tail() {
        PopupFixture f;
        const QString name = QStringLiteral("  \u09b8\u09b0\u09bf\u09b7\u09be\u09b0 \u09a4\u09c7\u09b2 ") +
                             QStringLiteral("Premium Mustard Oil, cold pressed, five litre family jar");
        f.popup->show_rows(
            2, [name](int row) { return row == 0 ? name : QStringLiteral("  Salt"); },
            [](int row) { return QStringLiteral("  (Stock: %1)").arg(row == 0 ? 1250 : 3); });
        QCOMPARE(f.popup->row_text(0), name + QStringLiteral("  (Stock: 1250)"));
        const QString shown = f.popup->shown_text(0);
        QVERIFY2(shown.endsWith(QStringLiteral("\u2026  (Stock: 1250)")), qPrintable(shown));
        QVERIFY(shown.startsWith(QStringLiteral("  \u09b8")));
        QVERIFY(QFontMetrics(f.popup->list()->font()).horizontalAdvance(shown) <= f.popup->list()->viewport()->width());
        // A row that fits shows whole.
        QCOMPARE(f.popup->shown_text(1), QStringLiteral("  Salt  (Stock: 3)"));
    }

    // Too narrow for every column: those that may give way share the cut in
    // proportion to their room above their narrowest; only past that the
    // table scrolls sideways. Wider, the room left goes to the last column.
    void columns_give_way_before_the_table_scrolls_data() {
        QTest::addColumn<int>("viewport");
        QTest::addColumn<QList<int>>("widths");
        QTest::addColumn<bool>("scrolls");
        // Preferred 45 + 175 + 100 + 80 = 400, plus 4 gaps of 8 and the 12 inset: 444.
        QTest::newRow("roomy") << 500 << QList<int>{45, 175, 100, 136} << false;
        QTest::newRow("exact") << 444 << QList<int>{45, 175, 100, 80} << false;
        // Name and category have 115 and 60 px of room: 44 px come off as 29 and 15.
        QTest::newRow("a little narrow") << 400 << QList<int>{45, 146, 85, 80} << false;
        QTest::newRow("narrow") << 300 << QList<int>{45, 80, 51, 80} << false;
        QTest::newRow("too narrow") << 200 << QList<int>{45, 60, 40, 80} << true;
    }

    void columns_give_way_before_the_table_scrolls() {
        QFETCH(int, viewport);
        QFETCH(QList<int>, widths);
        QFETCH(bool, scrolls);
        QWidget window;
        QStandardItemModel model(3, 4);
        auto* view = new RowTableView({{"ID", 45}, {"NAME", 175, 60}, {"CATEGORY", 100, 40}, {"QUANTITY", 80}},
                                      default_look(), &window);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setModel(&model);
        auto* header = new HeaderBar(view->columns(), view->look(), &window);
        header->follow(view);
        view->setGeometry(0, 40, viewport, 200);
        header->setGeometry(0, 0, viewport, 38);
        window.resize(viewport, 240);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(view->viewport()->width(), viewport);
        const std::vector<int> actual = view->column_widths();
        QCOMPARE(QList<int>(actual.begin(), actual.end()), widths);
        QCOMPARE(view->horizontalScrollBar()->maximum() > 0, scrolls);
        // The header labels match their columns.
        const QList<QWidget*> labels = header->labels();
        for (int i = 0; i < labels.size(); ++i) {
            QCOMPARE(labels[i]->width(), widths[i]);
        }
    }

    void arrows_move_within_the_list_only_while_it_is_shown() {
        PopupFixture f;
        f.show(3);
        QTest::keyClick(f.entry, Qt::Key_Up);
        QCOMPARE(f.popup->current_row(), 0);
        QTest::keyClick(f.entry, Qt::Key_Down);
        QTest::keyClick(f.entry, Qt::Key_Down);
        QTest::keyClick(f.entry, Qt::Key_Down);
        QCOMPARE(f.popup->current_row(), 2);
        // With nothing selected, Down takes the first row and Up the last.
        f.popup->set_current_row(-1);
        f.popup->move_up();
        QCOMPARE(f.popup->current_row(), 2);
        f.popup->set_current_row(-1);
        f.popup->move_down();
        QCOMPARE(f.popup->current_row(), 0);
        f.popup->hide_popup();
        f.entry->setText("abc");
        f.entry->setCursorPosition(1);
        QTest::keyClick(f.entry, Qt::Key_Down);
        // Hidden, the arrows belong to the entry: the list keeps its row.
        QCOMPARE(f.popup->current_row(), 0);
    }

    void accepting_takes_the_selected_or_else_the_first_row() {
        PopupFixture f;
        QSignalSpy spy(f.popup, &SuggestionPopup::accepted);
        f.show(5);
        f.popup->move_down();
        f.popup->accept_current();
        f.popup->set_current_row(-1);
        f.popup->accept_current();
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(0).at(0).toInt(), 1);
        QCOMPARE(spy.at(1).at(0).toInt(), 0);
    }

    void a_click_accepts_the_row_under_the_pointer() {
        PopupFixture f;
        QSignalSpy spy(f.popup, &SuggestionPopup::accepted);
        f.show(5);
        QListView* list = f.popup->list();
        const QPoint third = list->visualRect(list->model()->index(2, 0)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, third);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), 2);
    }

    void the_wheel_scrolls_by_whole_rows_rounding_down() {
        PopupFixture f;
        f.show(30);
        QListView* list = f.popup->list();
        QScrollBar* bar = list->verticalScrollBar();
        QCOMPARE(bar->value(), 0);
        const auto wheel = [&](int delta) {
            QWheelEvent event(QPointF(5, 5), f.popup->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(list->viewport(), &event);
        };
        wheel(-240); // two notches towards the user: two rows down
        QCOMPARE(bar->value(), 2);
        wheel(60); // half a notch up: −0.5 rounds down to −1
        QCOMPARE(bar->value(), 1);
    }

    void losing_focus_hides_the_popup_after_a_delay() {
        PopupFixture f;
        f.show(4);
        f.other->setFocus();
        QVERIFY(f.popup->is_shown()); // a click in the list must still land
        QTRY_VERIFY(!f.popup->is_shown());
    }

    void a_click_selects_the_row_and_an_action_icon_does_not() {
        TableFixture t(6);
        QSignalSpy rows(t.view, &RowTableView::row_clicked);
        QSignalSpy actions(t.view, &RowTableView::action_clicked);
        QTest::mouseClick(t.view->viewport(), Qt::LeftButton, {}, t.view->cell_center(2, 1));
        QCOMPARE(t.view->selected_row(), std::optional<int>(2));
        QCOMPARE(rows.count(), 1);
        QTest::mouseClick(t.view->viewport(), Qt::LeftButton, {}, t.view->action_center(3, 2));
        QCOMPARE(actions.count(), 1);
        QCOMPARE(actions.at(0).at(0).toInt(), 3);
        QCOMPARE(t.view->selected_row(), std::optional<int>(2));
        // Where a row has no icon, its last cell selects like any other.
        QTest::mouseClick(t.view->viewport(), Qt::LeftButton, {}, t.view->action_center(4, 2));
        QCOMPARE(actions.count(), 1);
        QCOMPARE(t.view->selected_row(), std::optional<int>(4));
        t.view->select_row(99);
        QCOMPARE(t.view->selected_row(), std::nullopt);
    }

    void a_table_narrower_than_its_columns_scrolls_sideways_with_its_header() {
        TableFixture t(6);
        auto* header = new HeaderBar(t.view->columns(), t.view->look(), t.window.get());
        header->follow(t.view);
        t.window->layout()->addWidget(header);
        // 45 + 175 px of columns (plus gaps) and room for the trash icon do not fit in 200.
        t.window->resize(200, 300);
        QTRY_VERIFY(t.view->horizontalScrollBar()->isVisible());
        QScrollBar* bar = t.view->horizontalScrollBar();
        bar->setValue(bar->maximum());
        const QList<QWidget*> labels = header->labels();
        QCOMPARE(labels.size(), 3);
        for (int column = 0; column < 3; ++column) {
            const QByteArray where = QByteArray::number(column);
            // Header and cells start at the same place on screen, however far the table is scrolled.
            const int cell_left = t.view->viewport()->mapToGlobal(t.view->visualRect(t.model.index(0, column)).topLeft()).x();
            const int label_left = labels[column]->mapToGlobal(QPoint(0, 0)).x();
            QVERIFY2(label_left - (column == 0 ? t.view->look().padding : 0) == cell_left, where.constData());
        }
        // Scrolled to the end, the action icon is on screen and still deletes instead of selecting.
        QVERIFY(t.view->viewport()->rect().contains(t.view->action_center(1, 2)));
        QSignalSpy actions(t.view, &RowTableView::action_clicked);
        QTest::mouseClick(t.view->viewport(), Qt::LeftButton, {}, t.view->action_center(1, 2));
        QCOMPARE(actions.count(), 1);
        QCOMPARE(t.view->selected_row(), std::nullopt);
    }

    void scrolling_to_a_row_leaves_five_percent_above_it() {
        TableFixture t(1000);
        QScrollBar* bar = t.view->verticalScrollBar();
        const int content = bar->maximum() + bar->pageStep();
        t.view->scroll_to_fraction_of(500);
        QCOMPARE(bar->value(), qRound(0.45 * content));
        t.view->scroll_to_fraction_of(20);
        QCOMPARE(bar->value(), 0);
        t.view->scroll_to_fraction_of(999);
        QCOMPARE(bar->value(), qRound(0.949 * content));
    }

    // A flat button paints its look's colour for each state, sizes itself as
    // its padded, bordered text, and leaves its look to a style sheet set on it.
    void a_flat_button_paints_its_state() {
        const QColor background(0x12, 0x34, 0x56);
        const QColor hover(0x65, 0x43, 0x21);
        QWidget parent;
        parent.setAutoFillBackground(true);
        QPalette p = parent.palette();
        p.setColor(QPalette::Window, Qt::white);
        parent.setPalette(p);
        QPushButton* button =
            widgets::make_button(QStringLiteral("Save"), 120, 36, widgets::filled_look(background, hover, 8), &parent);
        button->move(40, 30);
        parent.resize(200, 100);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        // The pointer away from the button, then on it.
        QTest::mouseMove(&parent, QPoint(190, 5));
        QVERIFY(!button->underMouse());
        // Inside the border and the padding, away from the text.
        const auto fill = [&] { return button->grab().toImage().pixel(6, button->height() / 2); };
        QCOMPARE(fill(), background.rgba());
        button->setDown(true);
        QCOMPARE(fill(), hover.darker(112).rgba());
        button->setDown(false);
        button->setEnabled(false);
        // Faded over the white beneath it.
        const QColor faded = QColor::fromRgba(fill());
        QVERIFY(faded.red() > background.red() && faded.blue() > background.blue());
        button->setEnabled(true);
        QTest::mouseMove(button, QPoint(button->width() / 2, button->height() / 2));
        QTRY_VERIFY(button->underMouse());
        QCOMPARE(fill(), hover.rgba());
        QTest::mouseMove(&parent, QPoint(190, 5));
        QTRY_COMPARE(fill(), background.rgba());

        const int text_width = button->fontMetrics().size(Qt::TextShowMnemonic, QStringLiteral("Save")).width();
        QCOMPARE(button->sizeHint().width(), text_width + 2 * (12 + 2));

        button->setStyleSheet(QStringLiteral("QPushButton { background: #00ff00; border: none; }"));
        QCOMPARE(fill(), qRgb(0, 255, 0));
    }

    // The program's style gives a scroll bar no arrows and a handle 2 px in
    // from its edges, as long as the visible share of the content but never
    // under 30 px.
    void scroll_bars_have_a_slim_handle_and_no_arrows() {
        QWidget window;
        auto* bar = new QScrollBar(Qt::Vertical, &window);
        bar->setGeometry(0, 0, style()->pixelMetric(QStyle::PM_ScrollBarExtent), 204);
        QCOMPARE(bar->width(), 12);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const auto part = [&](QStyle::SubControl sub) {
            QStyleOptionSlider option;
            option.initFrom(bar);
            option.orientation = bar->orientation();
            option.minimum = bar->minimum();
            option.maximum = bar->maximum();
            option.sliderPosition = bar->sliderPosition();
            option.sliderValue = bar->value();
            option.pageStep = bar->pageStep();
            option.singleStep = bar->singleStep();
            return style()->subControlRect(QStyle::CC_ScrollBar, &option, sub, bar);
        };
        bar->setRange(0, 800);
        bar->setPageStep(200);
        QCOMPARE(part(QStyle::SC_ScrollBarSlider), QRect(2, 2, 8, 200 * 200 / 1000));
        bar->setValue(800);
        QCOMPARE(part(QStyle::SC_ScrollBarSlider).bottom(), 204 - 2 - 1);
        QVERIFY(part(QStyle::SC_ScrollBarAddLine).isEmpty());
        QVERIFY(part(QStyle::SC_ScrollBarSubLine).isEmpty());
        bar->setRange(0, 100000);
        bar->setValue(0);
        QCOMPARE(part(QStyle::SC_ScrollBarSlider), QRect(2, 2, 8, 30));
    }

    static QStyle* style() { return QApplication::style(); }
};

TALLYROOK_UI_TEST_MAIN(TestWidgets)
#include "tst_widgets.moc"
