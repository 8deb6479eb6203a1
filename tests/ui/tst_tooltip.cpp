/*
 * Drives a tooltip through its life on a real button: waiting after the pointer enters, shown
 * after a delay, and gone on leave, on a click or with the button itself. Enter and leave events
 * are sent straight to the widget, so the tests do not depend on where the real pointer is. Each
 * test gets a new exposed window holding one button.
 */
#include <QEnterEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

#include "shell/tooltip.h"
#include "ui_test_support.h"

using tallyrook::ui::Tooltip;

namespace {

// sendEvent delivers before it returns, so callers can check the tooltip's state on the next line,
// and the event can live on the stack.
void enter(QWidget* widget) {
    QEnterEvent event(QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)), widget->mapToGlobal(QPointF(5, 5)));
    QCoreApplication::sendEvent(widget, &event);
}

void leave(QWidget* widget) {
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(widget, &event);
}

} // namespace

class TestTooltip : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        window_ = std::make_unique<QWidget>();
        window_->setGeometry(50, 50, 300, 200);
        auto* layout = new QVBoxLayout(window_.get());
        button_ = new QPushButton("S", window_.get());
        layout->addWidget(button_);
        clicks_ = 0;
        connect(button_, &QPushButton::clicked, this, [this] { ++clicks_; });
        window_->show();
        // The window must be on screen before a test compares global positions or waits for the
        // tip.
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }
    // Takes the button along as a child. A test that has already deleted the button is fine, since
    // a deleted child leaves its parent's list.
    void cleanup() { window_.reset(); }

    void shows_under_the_control_after_the_delay_and_hides_on_leave() {
        auto* tip = new Tooltip(button_, "Search products");
        enter(button_);
        QVERIFY(tip->is_pending());
        QVERIFY(tip->tip() == nullptr);
        QTRY_VERIFY(tip->tip() != nullptr);
        // Tracks the tip widget itself, because tip() turns null at once on leave while the widget
        // may be destroyed a little later.
        QPointer<QWidget> shown = tip->tip();
        QVERIFY(shown->isVisible());
        QCOMPARE(shown->findChild<QLabel*>("tooltip_text")->text(), QStringLiteral("Search products"));
        const QPoint expected = button_->mapToGlobal(QPoint(0, button_->height() + Tooltip::OFFSET_Y));
        QCOMPARE(shown->pos(), expected);
        QVERIFY(shown->testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(shown->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
        leave(button_);
        QVERIFY(tip->tip() == nullptr);
        QTRY_VERIFY(shown.isNull());
    }

    void a_click_before_the_delay_cancels_the_tip() {
        auto* tip = new Tooltip(button_, "Notifications");
        enter(button_);
        QTest::mouseClick(button_, Qt::LeftButton);
        QCOMPARE(clicks_, 1); // the control's own handling is untouched
        QVERIFY(!tip->is_pending());
        // Nothing is left scheduled on the control: no tip can come later.
        QVERIFY(tallyrook::ui::testing::wait_until_settled(button_));
        QVERIFY(tip->tip() == nullptr);
    }

    void the_tip_goes_with_its_control() {
        auto* tip = new Tooltip(button_, "Delete permanently");
        enter(button_);
        QTRY_VERIFY(tip->tip() != nullptr);
        QPointer<QWidget> shown = tip->tip();
        QPointer<Tooltip> guard = tip;
        // The tooltip object must be gone as soon as delete returns; the shown tip is given time
        // to follow.
        delete button_;
        QVERIFY(guard.isNull());
        QTRY_VERIFY(shown.isNull());
    }

private:
    std::unique_ptr<QWidget> window_;
    QPushButton* button_ = nullptr;
    int clicks_ = 0;
};

TALLYROOK_UI_TEST_MAIN(TestTooltip)
#include "tst_tooltip.moc"
