/*
 * Drives the chunked row builder and the step chain of busy on a shown window. Each test starts a
 * run on a host widget and records through lambdas which rows or steps ran and whether on_done was
 * called. The results are read twice where it matters: straight after the call, when only the
 * first batch or step has run, and again once the event loop has turned. The other tests cut a run
 * short with a newer run, a cancel or the deletion of the host, then wait long enough to show that
 * nothing pending still runs.
 */
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

#include "shell/busy.h"
#include "ui_test_support.h"

namespace busy = tallyrook::ui::busy;

namespace {

// A page with a table region to cover; rows are labels added to the table.
struct Page {
    // Owns every widget below it through Qt parenting, so the raw pointers the tests take from it
    // end with the Page.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QWidget* table = nullptr;
    Page() {
        window->resize(600, 400);
        auto* layout = new QVBoxLayout(window.get());
        layout->addWidget(new QLabel("Products", window.get()));
        table = new QWidget(window.get());
        table->setObjectName("table");
        // add_row reaches the rows through table->layout(), which would be null without this.
        new QVBoxLayout(table);
        // The stretch gives the table the spare height, so the cover has a real area to match.
        layout->addWidget(table, 1);
        window->show();
    }
    void add_row(std::size_t i) { table->layout()->addWidget(new QLabel(QString::number(i), table)); }
};

// The expected build order: iota(3) is 0, 1, 2. Comparing against it catches skipped, repeated and
// reordered rows alike.
std::vector<std::size_t> iota(std::size_t n) {
    std::vector<std::size_t> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = i;
    }
    return out;
}

} // namespace

class TestBusy : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void one_batch_is_built_inside_the_call_without_a_cover() {
        Page page;
        std::vector<std::size_t> built;
        bool overlay_seen = false;
        int done = 0;
        busy::run_chunked(page.window.get(), 10,
                          [&](std::size_t i) {
                              // Sampled on each row and kept with |=, because a cover that came
                              // and went inside the call could not be seen afterwards.
                              overlay_seen |= busy::overlay(page.window.get()) != nullptr;
                              built.push_back(i);
                              page.add_row(i);
                          },
                          {.cover = page.table, .on_done = [&] { ++done; }});
        QCOMPARE(built, iota(10));
        QCOMPARE(done, 1);
        QVERIFY(!overlay_seen);
        QVERIFY(!busy::is_building(page.window.get()));
        QVERIFY(page.window->findChild<QWidget*>("loading_overlay") == nullptr);
    }

    // Eleven is the smallest count that does not fit the first batch of ten: rows 0 to 9 are built
    // in the call and row 10 waits for the event loop.
    void eleven_rows_build_behind_the_cover() {
        Page page;
        std::vector<std::size_t> built;
        int done = 0;
        // Starts as true so that the last check passes only if on_done really ran and found the
        // cover already gone.
        bool covered_while_done = true;
        busy::run_chunked(
            page.window.get(), 11,
            [&](std::size_t i) {
                built.push_back(i);
                page.add_row(i);
            },
            {.cover = page.table, .loading_text = QStringLiteral("Loading products\u2026"), .on_done = [&] {
                 ++done;
                 covered_while_done = busy::overlay(page.window.get()) != nullptr;
             }});
        QCOMPARE(built, iota(10));
        QCOMPARE(done, 0);
        // A QPointer turns null when the widget is deleted, which is how the end of the cover is
        // checked below.
        QPointer<QWidget> overlay = busy::overlay(page.window.get());
        QVERIFY(overlay);
        QVERIFY(overlay->isVisible());
        QCOMPARE(overlay->geometry(), page.table->geometry());
        QCOMPARE(overlay->findChild<QLabel*>("loading_text")->text(), QStringLiteral("Loading products\u2026"));
        // Stacked above the table, so rows added to it stay hidden.
        const auto siblings = page.window->children();
        // indexOf gives -1 for a widget that is not a child of the window, so a cover parented
        // elsewhere fails here too.
        QVERIFY(siblings.indexOf(overlay.data()) > siblings.indexOf(page.table));

        QTRY_COMPARE(done, 1);
        QCOMPARE(built, iota(11));
        QVERIFY(overlay.isNull());
        QVERIFY(!covered_while_done);
    }

    void the_cover_follows_the_table() {
        Page page;
        // Fifty rows leave forty pending, which keeps the cover up while the resize is handled.
        busy::run_chunked(page.window.get(), 50, [&](std::size_t) {}, {.cover = page.table});
        QWidget* overlay = busy::overlay(page.window.get());
        page.window->resize(800, 500);
        // The layout moves the table from the event loop, so the two geometries agree only after a
        // turn or more.
        QTRY_COMPARE(overlay->geometry(), page.table->geometry());
        busy::cancel(page.window.get());
    }

    void a_new_build_replaces_the_pending_one() {
        Page page;
        std::vector<std::size_t> first;
        std::vector<std::size_t> second;
        int first_done = 0;
        int second_done = 0;
        busy::run_chunked(page.window.get(), 25, [&](std::size_t i) { first.push_back(i); },
                          {.cover = page.table, .on_done = [&] { ++first_done; }});
        QPointer<QWidget> first_overlay = busy::overlay(page.window.get());
        busy::run_chunked(page.window.get(), 12, [&](std::size_t i) { second.push_back(i); },
                          {.cover = page.table, .on_done = [&] { ++second_done; }});
        // The old cover has to be gone when the second call returns, not at some later turn.
        QVERIFY(first_overlay.isNull());
        QVERIFY(busy::overlay(page.window.get()) != nullptr);
        QTRY_COMPARE(second_done, 1);
        // Gives a leftover batch of the first run the time to show itself; first must still hold
        // only its ten rows.
        QVERIFY(tallyrook::ui::testing::wait_until_settled(page.window.get()));
        QCOMPARE(first, iota(10));
        QCOMPARE(first_done, 0);
        QCOMPARE(second, iota(12));
    }

    void leaving_the_page_mid_build_stops_it() {
        Page page;
        // A child of the window rather than the window itself, so that it can be deleted while the
        // window stays to be waited on.
        QPointer<QWidget> host = new QWidget(page.window.get());
        int built = 0;
        int done = 0;
        busy::run_chunked(host, 35, [&](std::size_t) { ++built; }, {.on_done = [&] { ++done; }});
        QCOMPARE(built, 10);
        delete host.data();
        // The host took its timers with it: none left on the window, and the
        // moment of the next batch has passed.
        QVERIFY(tallyrook::ui::testing::wait_until_settled(page.window.get()));
        QVERIFY(tallyrook::ui::testing::run_timers_due_within(busy::STEP_GAP_MS));
        QCOMPARE(built, 10);
        QCOMPARE(done, 0);
    }

    void a_row_that_deletes_the_page_ends_the_build_at_once() {
        Page page;
        auto* host = new QWidget(page.window.get());
        int built = 0;
        int done = 0;
        // Eight rows fit in one batch, so the host dies while run_chunked is still looping over
        // them. Rows 0 to 3 are built, which makes four, and neither row 4 nor on_done may follow.
        busy::run_chunked(host, 8,
                          [&](std::size_t i) {
                              ++built;
                              if (i == 3) {
                                  delete host;
                              }
                          },
                          {.on_done = [&] { ++done; }});
        QCOMPARE(built, 4);
        QCOMPARE(done, 0);
    }

    void cancel_drops_the_rest_and_the_cover() {
        Page page;
        int built = 0;
        int done = 0;
        busy::run_chunked(page.window.get(), 30, [&](std::size_t) { ++built; },
                          {.cover = page.table, .on_done = [&] { ++done; }});
        // Ten rows were built in the call; the cancel drops the other twenty and removes the cover
        // before it returns.
        busy::cancel(page.window.get());
        QVERIFY(busy::overlay(page.window.get()) == nullptr);
        QVERIFY(!busy::is_building(page.window.get()));
        QVERIFY(tallyrook::ui::testing::wait_until_settled(page.window.get()));
        QCOMPARE(built, 10);
        QCOMPARE(done, 0);
    }

    void an_empty_list_finishes_at_once() {
        Page page;
        int done = 0;
        // With no rows there is nothing to wait for: on_done runs inside the call and no cover is
        // left.
        busy::run_chunked(page.window.get(), std::vector<QString>{}, [](std::size_t, const QString&) {},
                          {.cover = page.table, .on_done = [&] { ++done; }});
        QCOMPARE(done, 1);
        QVERIFY(busy::overlay(page.window.get()) == nullptr);
    }

    void items_reach_the_builder_with_their_index() {
        Page page;
        QStringList seen;
        // The vector is a temporary that ends with this statement while "salt" still waits for the
        // second batch of two, so the run cannot rely on the caller's items staying alive.
        busy::run_chunked(page.window.get(), std::vector<QString>{"tea", "rice", "salt"},
                          [&](std::size_t i, const QString& item) { seen << QString::number(i) + ":" + item; },
                          {.chunk_size = 2});
        QTRY_COMPARE(seen, (QStringList{"0:tea", "1:rice", "2:salt"}));
    }

    void steps_run_one_per_turn() {
        Page page;
        QStringList ran;
        busy::run_steps(page.window.get(),
                        {[&] { ran << "a"; }, [&] { ran << "b"; }, [&] { ran << "c"; }, [&] { ran << "d"; }});
        // The first step runs inside the call, the others from the event loop.
        QCOMPARE(ran, QStringList{"a"});
        QVERIFY(busy::has_pending_steps(page.window.get()));
        QTRY_COMPARE(ran, (QStringList{"a", "b", "c", "d"}));
        QVERIFY(!busy::has_pending_steps(page.window.get()));
    }

    void a_new_chain_drops_the_old_one() {
        Page page;
        QStringList ran;
        busy::run_steps(page.window.get(), {[&] { ran << "a"; }, [&] { ran << "b"; }, [&] { ran << "c"; }});
        // "a" has already run, so only "b" and "c" are dropped, and "x" runs at once.
        busy::run_steps(page.window.get(), {[&] { ran << "x"; }, [&] { ran << "y"; }});
        QTRY_COMPARE(ran, (QStringList{"a", "x", "y"}));
        QVERIFY(tallyrook::ui::testing::wait_until_settled(page.window.get()));
        // Compared again after settling, since a late "b" or "c" would come after the first match.
        QCOMPARE(ran, (QStringList{"a", "x", "y"}));
    }

    void steps_stop_with_their_page() {
        Page page;
        auto* host = new QWidget(page.window.get());
        QStringList ran;
        busy::run_steps(host, {[&] { ran << "a"; }, [&] { ran << "b"; }});
        delete host;
        QVERIFY(tallyrook::ui::testing::wait_until_settled(page.window.get()));
        QVERIFY(tallyrook::ui::testing::run_timers_due_within(busy::STEP_GAP_MS));
        QCOMPARE(ran, QStringList{"a"});
    }
};

TALLYROOK_UI_TEST_MAIN(TestBusy)
#include "tst_busy.moc"
