/*
 * Spreads widget building over event-loop turns, either as rows in batches or as a chain of single
 * steps. A host's BusyState child holds its current Build and Steps, and single-shot timers owned
 * by that child call step again until the work runs out. A row or step callback may delete the
 * host or start new work on it, so step checks the cancelled mark and the host pointer after
 * running one. Rows and steps are independent: cancelling one leaves the other pending.
 */
#include "shell/busy.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "shell/style.h"
#include "shell/theme.h"

namespace tallyrook::ui::busy {

namespace {

constexpr int LOADING_FONT_PX = 12;
const char* const STATE_NAME = "tallyrook_busy_state";

// Progress of one row build, shared by the BusyState and the timer callback. next is the first
// index not yet handed out, and host turns null when the widget is deleted.
struct Build {
    QPointer<QWidget> host;
    std::size_t count = 0;
    std::size_t next = 0;
    int chunk_size = CHUNK_SIZE;
    std::function<void(std::size_t)> build_one;
    std::function<void()> on_done;
    bool cancelled = false;
};

struct Steps {
    QPointer<QWidget> host;
    std::vector<std::function<void()>> remaining;
    bool cancelled = false;
};

// The opaque cover: a sibling stacked above the covered region, following its
// geometry, with the loading text centred at 30 % of the height.
class Overlay : public QFrame {
public:
    Overlay(QWidget* cover, const QString& text)
        : QFrame(cover->parentWidget() ? cover->parentWidget() : cover), cover_(cover) {
        setObjectName(QStringLiteral("loading_overlay"));
        style::set_background(this, theme::color(theme::PANEL));
        setFrameShape(QFrame::NoFrame);
        label_ = new QLabel(text, this);
        label_->setObjectName(QStringLiteral("loading_text"));
        label_->setFont(style::font(LOADING_FONT_PX));
        style::set_text_color(label_, theme::color(theme::TEXT_MUTED));
        label_->adjustSize();
        cover->installEventFilter(this);
        follow();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == cover_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
            follow();
        }
        return QFrame::eventFilter(watched, event);
    }
    void resizeEvent(QResizeEvent* event) override {
        QFrame::resizeEvent(event);
        place_label();
    }

private:
    void follow() {
        if (!cover_) {
            return;
        }
        // A cover without a parent holds the overlay itself, so its own rect applies; otherwise
        // the two are siblings and the cover's geometry in their parent applies.
        setGeometry(parentWidget() == cover_ ? cover_->rect() : cover_->geometry());
        raise();
        place_label();
    }
    // In a 600 x 400 overlay a label 70 wide goes to x = (600 - 70) / 2 = 265 and y = 120. The
    // bound of 0 keeps the start of the text in view when the overlay is narrower than the label.
    void place_label() { label_->move(std::max(0, (width() - label_->width()) / 2), static_cast<int>(height() * 0.3)); }

    QPointer<QWidget> cover_;
    QLabel* label_ = nullptr;
};

// What a host has pending; a child of the host, so it dies with it, and its
// timers with it.
class BusyState : public QObject {
public:
    explicit BusyState(QWidget* host) : QObject(host) { setObjectName(QLatin1String(STATE_NAME)); }

    std::shared_ptr<Build> build;
    QPointer<QTimer> build_timer;
    QPointer<QWidget> overlay;
    std::shared_ptr<Steps> steps;
    QPointer<QTimer> steps_timer;
};

BusyState* state_of(const QWidget* host, bool create) {
    if (host == nullptr) {
        return nullptr;
    }
    // Direct children only: a nested widget may be a host too, and its state must not be taken for
    // this one.
    auto* found =
        dynamic_cast<BusyState*>(host->findChild<QObject*>(QLatin1String(STATE_NAME), Qt::FindDirectChildrenOnly));
    if (found == nullptr && create) {
        found = new BusyState(const_cast<QWidget*>(host));
    }
    return found;
}

void flush_layout() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

template <class Fn> QTimer* schedule(BusyState* state, Fn fn) {
    auto* timer = new QTimer(state);
    timer->setSingleShot(true);
    timer->setInterval(STEP_GAP_MS);
    QObject::connect(timer, &QTimer::timeout, state, fn);
    timer->start();
    return timer;
}

void forget_timer(QPointer<QTimer>& timer) {
    if (timer) {
        timer->stop();
        // This can run inside the timer's own timeout, so deletion is left to the event loop.
        timer->deleteLater();
    }
    timer = nullptr;
}

void step(const std::shared_ptr<Build>& build) {
    if (build->cancelled || !build->host) {
        return;
    }
    BusyState* state = state_of(build->host, true);
    forget_timer(state->build_timer);
    // With count 25 and chunk_size 10, next starts at 0, 10 and 20 and end is 10, 20 and 25. With
    // count 0 the loop is skipped and on_done runs at once.
    const std::size_t end = std::min(build->count, build->next + static_cast<std::size_t>(build->chunk_size));
    while (build->next < end) {
        build->build_one(build->next++);
        // A row may end the build (a new search on the same host) or the page.
        if (build->cancelled || !build->host) {
            return;
        }
    }
    flush_layout();
    if (!build->host || build->cancelled) {
        return;
    }
    if (build->next < build->count) {
        state = state_of(build->host, true);
        state->build_timer = schedule(state, [build] { step(build); });
        return;
    }
    // on_done is taken out and the finished build cleared before it runs, so the overlay is gone
    // by then and on_done may start a new build on the same host.
    auto on_done = std::move(build->on_done);
    cancel(build->host);
    if (on_done) {
        on_done();
    }
}

void step(const std::shared_ptr<Steps>& chain) {
    if (chain->cancelled || !chain->host) {
        return;
    }
    BusyState* state = state_of(chain->host, true);
    forget_timer(state->steps_timer);
    if (chain->remaining.empty()) {
        return;
    }
    auto next = std::move(chain->remaining.front());
    chain->remaining.erase(chain->remaining.begin());
    next();
    if (chain->cancelled || !chain->host || chain->remaining.empty()) {
        return;
    }
    state = state_of(chain->host, true);
    state->steps_timer = schedule(state, [chain] { step(chain); });
}

} // namespace

void run_chunked(QWidget* host, std::size_t count, std::function<void(std::size_t)> build_one, ChunkOptions options) {
    if (host == nullptr) {
        return;
    }
    cancel(host);
    auto build = std::make_shared<Build>();
    build->host = host;
    build->count = count;
    // A chunk of 0 would never advance and would reschedule for ever; a negative one would become
    // a huge unsigned number.
    build->chunk_size = std::max(1, options.chunk_size);
    build->build_one = std::move(build_one);
    build->on_done = std::move(options.on_done);
    BusyState* state = state_of(host, true);
    state->build = build;
    if (options.cover != nullptr && count > static_cast<std::size_t>(build->chunk_size)) {
        auto* cover = new Overlay(options.cover, options.loading_text);
        cover->show();
        // Paints at once, because the first batch runs inside this call, before the event loop
        // could draw the cover.
        cover->repaint();
        state->overlay = cover;
    }
    step(build);
}

void cancel(QWidget* host) {
    BusyState* state = state_of(host, false);
    if (state == nullptr) {
        return;
    }
    if (state->build) {
        // The mark is needed besides the reset: a step still on the call stack holds the build and
        // stops when it sees this.
        state->build->cancelled = true;
        state->build.reset();
    }
    forget_timer(state->build_timer);
    delete state->overlay.data();
    state->overlay = nullptr;
}

void run_steps(QWidget* host, std::vector<std::function<void()>> steps) {
    if (host == nullptr) {
        return;
    }
    cancel_steps(host);
    auto chain = std::make_shared<Steps>();
    chain->host = host;
    chain->remaining = std::move(steps);
    state_of(host, true)->steps = chain;
    step(chain);
}

void cancel_steps(QWidget* host) {
    BusyState* state = state_of(host, false);
    if (state == nullptr) {
        return;
    }
    if (state->steps) {
        state->steps->cancelled = true;
        state->steps.reset();
    }
    forget_timer(state->steps_timer);
}

bool is_building(const QWidget* host) {
    BusyState* state = state_of(host, false);
    return state != nullptr && state->build && !state->build->cancelled;
}

bool has_pending_steps(const QWidget* host) {
    BusyState* state = state_of(host, false);
    // Asks for the timer, not the chain, because the chain stays stored after its last step. The
    // next timer starts only after a step returns, so a chain does not count as pending while its
    // own step runs.
    return state != nullptr && state->steps_timer;
}

QWidget* overlay(const QWidget* host) {
    BusyState* state = state_of(host, false);
    return state != nullptr ? state->overlay.data() : nullptr;
}

} // namespace tallyrook::ui::busy
