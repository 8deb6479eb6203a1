/*
 * Drives the shell's modal dialogs through an open hook and checks their answers, labels, glyphs,
 * layout and lifetime. The dialog calls under test do not return until the dialog is answered, so
 * each test installs a hook first, then makes the call. The hook runs while the dialog is open: it
 * copies what it sees into a Seen record and then presses a key, closes the dialog or clicks a
 * button. Assertions mostly run afterwards, on that record. The main window registered before each
 * test decides, along with the calling thread, whether the themed dialog or a native message box
 * appears.
 */
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

#include "shell/dialogs.h"
#include "shell/theme.h"
#include "ui_test_support.h"

namespace dialogs = tallyrook::ui::dialogs;
using tallyrook::ui::testing::DataDir;

namespace {

// Sends the key to the focused child if there is one, as real typing would; a key that child
// ignores travels up to the dialog. With no focused child the dialog gets it directly.
void press(QDialog* dialog, Qt::Key key) {
    QWidget* target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
    QTest::keyClick(target, key);
}

// What a test wants done with the next dialog, and what it saw of it.
struct Seen {
    int count = 0;
    // A QPointer turns null once the dialog is destroyed, so a test can check its lifetime without
    // touching freed memory.
    QPointer<dialogs::MessageDialog> themed;
    bool native = false;
    QString title;
    QString text;
    QSize size;
    QRect geometry;
    QString focus;
    QString glyph;
    QList<QPair<QString, int>> buttons; // label, x position
    QStringList bold;
    QList<int> styles;
};

// Installs a hook that records the dialog and then carries out the action. The action is copied
// but seen is held by reference, so seen must outlive every dialog opened under this hook. Fixed
// action words are matched first; anything else is taken as a button label.
void answer_with(Seen& seen, const QString& action) {
    dialogs::set_open_hook([&seen, action](QDialog* d) {
        ++seen.count;
        seen.geometry = d->geometry();
        seen.size = d->size();
        // Glyph, focus and button details are filled in only for the themed dialog. A native box
        // sets just native, title and text, on top of the count and geometry taken above.
        if (auto* dialog = qobject_cast<dialogs::MessageDialog*>(d)) {
            seen.themed = dialog;
            seen.title = dialog->title();
            seen.text = dialog->message();
            seen.glyph = dialog->glyph()->property("icon_name").toString();
            for (auto* button : dialog->findChildren<QPushButton*>()) {
                seen.buttons << qMakePair(button->text(), button->x());
                if (button->font().bold()) {
                    seen.bold << button->text();
                }
                seen.styles << button->property("button_style").toInt();
            }
            if (auto* focused = qobject_cast<QPushButton*>(dialog->focusWidget())) {
                seen.focus = focused->text();
            }
        } else if (auto* box = qobject_cast<QMessageBox*>(d)) {
            seen.native = true;
            seen.title = box->windowTitle();
            seen.text = box->text();
        }
        if (action == "Enter") {
            press(d, Qt::Key_Return);
        } else if (action == "keypad Enter") {
            // The keypad key has its own key code and modifier in Qt, distinct from Key_Return, so
            // it is tested separately.
            QTest::keyClick(d->focusWidget() ? d->focusWidget() : d, Qt::Key_Enter, Qt::KeypadModifier);
        } else if (action == "Escape") {
            press(d, Qt::Key_Escape);
        } else if (action == "close") {
            d->close();
        } else {
            // Click the button with this label.
            for (auto* button : d->findChildren<QAbstractButton*>()) {
                // Labels may carry a mnemonic marker, so "&No" has to match "No". text() returns a
                // copy, so the button keeps its label.
                if (button->text().remove('&') == action) {
                    QTest::mouseClick(button, Qt::LeftButton);
                    // Leaves at once, since the click may have ended the dialog and the failure
                    // below is only for a label that was not found.
                    return;
                }
            }
            QFAIL(qPrintable("no button " + action));
        }
    });
}

} // namespace

class TestDialogs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs init before and cleanup after every test function and every data row, so each
    // starts with a fresh data directory and a visible, registered main window.
    void init() {
        data_ = std::make_unique<DataDir>();
        window_ = std::make_unique<QWidget>();
        window_->setGeometry(100, 80, 900, 600);
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        dialogs::set_main_window(window_.get());
    }
    void cleanup() {
        // Unregister the window before destroying it, so the dialogs code is not left pointing at
        // a dead widget.
        dialogs::set_main_window(nullptr);
        window_.reset();
        data_.reset();
    }

    // Enter follows the default button, while Escape and the close box mean no. With default_no
    // set, Enter therefore gives false, but an explicit click on Yes still gives true.
    void yes_no_answers_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("default_no");
        QTest::addColumn<bool>("expected");
        QTest::newRow("Enter") << "Enter" << false << true;
        QTest::newRow("keypad Enter") << "keypad Enter" << false << true;
        QTest::newRow("Escape") << "Escape" << false << false;
        QTest::newRow("close box") << "close" << false << false;
        QTest::newRow("Yes") << "Yes" << false << true;
        QTest::newRow("No") << "No" << false << false;
        QTest::newRow("default no, Enter") << "Enter" << true << false;
        QTest::newRow("default no, Escape") << "Escape" << true << false;
        QTest::newRow("default no, Yes") << "Yes" << true << true;
    }
    void yes_no_answers() {
        QFETCH(QString, action);
        QFETCH(bool, default_no);
        QFETCH(bool, expected);
        Seen seen;
        answer_with(seen, action);
        dialogs::YesNoOptions options;
        options.default_no = default_no;
        const bool answer = dialogs::ask_yes_no("Delete Product", "Delete this product?", nullptr, options);
        QCOMPARE(answer, expected);
        QCOMPARE(seen.count, 1);
        // Null here means the dialog was destroyed before ask_yes_no returned. The pointer would
        // also be null for a native box; the glyph check below rules that out, as only the themed
        // branch records one.
        QVERIFY(seen.themed.isNull()); // finished dialogs are gone
        QCOMPARE(seen.title, QStringLiteral("Delete Product"));
        QCOMPARE(seen.glyph, QStringLiteral("question"));
        const QString default_label = default_no ? "No" : "Yes";
        QCOMPARE(seen.focus, default_label);
        QCOMPARE(seen.bold, QStringList{default_label});
    }

    void yes_is_on_the_right() {
        Seen seen;
        answer_with(seen, "Escape");
        dialogs::ask_yes_no("Question", "Go on?");
        QCOMPARE(seen.buttons.size(), 2);
        // findChildren does not promise left-to-right order, so sort by x before comparing labels.
        std::sort(seen.buttons.begin(), seen.buttons.end(), [](auto a, auto b) { return a.second < b.second; });
        QCOMPARE(seen.buttons[0].first, QStringLiteral("No"));
        QCOMPARE(seen.buttons[1].first, QStringLiteral("Yes"));
        // The x values are left edges, so their difference is one button width plus the gap of 8.
        QCOMPARE(seen.buttons[1].second - seen.buttons[0].second, dialogs::BUTTON_WIDTH + 8);
    }

    void danger_makes_a_red_yes_and_a_warning() {
        Seen seen;
        answer_with(seen, "Escape");
        dialogs::YesNoOptions options;
        options.danger = true;
        options.yes_text = "Void";
        options.no_text = "Keep";
        dialogs::ask_yes_no("Void Invoice", "Void it?", nullptr, options);
        QCOMPARE(seen.glyph, QStringLiteral("warning"));
        // Styles are stored without their labels, so these checks ask only that both styles occur
        // among the buttons.
        QVERIFY(seen.styles.contains(static_cast<int>(dialogs::ButtonStyle::Danger)));
        QVERIFY(seen.styles.contains(static_cast<int>(dialogs::ButtonStyle::Neutral)));
    }

    void show_info_returns_on_every_way_out_data() {
        QTest::addColumn<QString>("action");
        QTest::newRow("OK") << "OK";
        QTest::newRow("Enter") << "Enter";
        QTest::newRow("Escape") << "Escape";
        QTest::newRow("close box") << "close";
    }
    // Getting past the call is part of the test: show_info returns only once the action has ended
    // the dialog.
    void show_info_returns_on_every_way_out() {
        QFETCH(QString, action);
        Seen seen;
        answer_with(seen, action);
        dialogs::show_info(QString(), QStringLiteral("Saved."));
        QCOMPARE(seen.count, 1);
        QCOMPARE(seen.glyph, QStringLiteral("info"));
        QCOMPARE(seen.title, QString());
    }

    // One hook serves both calls. The second dialog overwrites the glyph, so it is checked after
    // each call, while count adds up to 2.
    void kinds_pick_their_glyph() {
        Seen seen;
        answer_with(seen, "Enter");
        dialogs::show_warning("Low Stock", "Three products are low.");
        QCOMPARE(seen.glyph, QStringLiteral("warning"));
        dialogs::show_error("Save Failed", "The disk is full.");
        QCOMPARE(seen.glyph, QStringLiteral("x_circle"));
        QCOMPARE(seen.count, 2);
    }

    void short_messages_keep_the_minimum_width_and_long_ones_wrap() {
        Seen seen;
        answer_with(seen, "Enter");
        dialogs::show_info("Done", "Saved.");
        QCOMPARE(seen.size.width(), dialogs::MIN_WIDTH);

        QLabel* message = nullptr;
        int lines = 0;
        // Replaces the earlier hook, because the label has to be measured while its dialog is
        // still open.
        dialogs::set_open_hook([&](QDialog* d) {
            message = d->findChild<QLabel*>("dialog_message");
            // Integer division drops any partial line: a height of 40 with a spacing of 16 counts
            // as 2 lines.
            lines = message->height() / message->fontMetrics().lineSpacing();
            QCOMPARE(message->width(), dialogs::WRAP);
            // The width is the wrap width plus the fixed 52 and 24 around it, so longer text adds
            // height, not width.
            QCOMPARE(d->width(), 52 + dialogs::WRAP + 24);
            press(d, Qt::Key_Return);
        });
        dialogs::show_info("Import finished",
                           QStringLiteral("Every row of the workbook was read; rows without a product name were "
                                          "skipped and are listed in the error report beside the file."));
        // Only shows that the hook ran and found the label. The label belongs to the finished
        // dialog, so the pointer must not be dereferenced here.
        QVERIFY(message != nullptr);
        QVERIFY(lines >= 2);
    }

    void centred_over_the_main_window() {
        Seen seen;
        answer_with(seen, "Enter");
        dialogs::show_info("Done", "Saved.");
        const QPoint owner_centre = window_->frameGeometry().center();
        // QRect::center works in whole pixels, hence the small tolerance. A 900 by 600 area at
        // (100, 80) has its centre at (549, 379), before any window frame is counted.
        QVERIFY(std::abs(seen.geometry.center().x() - owner_centre.x()) <= 2);
        QVERIFY(std::abs(seen.geometry.center().y() - owner_centre.y()) <= 2);
    }

    // The stored 1 makes the first question return true without opening a dialog, so count stays
    // 0. The second finds no stored answer, opens, and gets Escape: false, with count 1.
    void a_pre_answer_shows_nothing_and_is_used_once() {
        Seen seen;
        answer_with(seen, "Escape");
        dialogs::set_next_answer(1);
        QVERIFY(dialogs::ask_yes_no("Q", "Go?"));
        QCOMPARE(seen.count, 0);
        QVERIFY(!dialogs::ask_yes_no("Q", "Go?"));
        QCOMPARE(seen.count, 1);
    }

    void without_a_main_window_the_native_box_answers_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("expected");
        QTest::newRow("Enter") << "Enter" << true;
        QTest::newRow("Escape") << "Escape" << false;
        QTest::newRow("No") << "No" << false;
    }
    void without_a_main_window_the_native_box_answers() {
        QFETCH(QString, action);
        QFETCH(bool, expected);
        // Undoes the registration made in init; with no main window the question falls back to a
        // QMessageBox.
        dialogs::set_main_window(nullptr);
        Seen seen;
        answer_with(seen, action);
        QCOMPARE(dialogs::ask_yes_no("Start-up", "Continue?"), expected);
        QVERIFY(seen.native);
        QCOMPARE(seen.title, QStringLiteral("Start-up"));
        QCOMPARE(seen.text, QStringLiteral("Continue?"));
    }

    // The main window is still registered here, so it is the calling thread alone that leads to
    // the native box.
    void from_another_thread_the_native_box_answers() {
        Seen seen;
        answer_with(seen, "Yes");
        // -1 means no answer yet; the worker stores 1 for yes or 0 for no.
        std::atomic<int> answer{-1};
        std::thread worker([&] { answer = dialogs::ask_yes_no("Background", "Delete the temporary file?") ? 1 : 0; });
        // Keeps handling events while it waits. Widgets belong to the GUI thread, so joining the
        // worker first would block the very thread that has to show and answer the box.
        QTRY_VERIFY(answer.load() != -1);
        worker.join();
        QCOMPARE(answer.load(), 1);
        QVERIFY(seen.native);
        QCOMPARE(seen.count, 1);
    }

private:
    std::unique_ptr<DataDir> data_;
    std::unique_ptr<QWidget> window_;
};

// The moc include that follows must stay after the class, because a Q_OBJECT class defined in a
// .cpp needs its generated code compiled in the same file.
TALLYROOK_UI_TEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
