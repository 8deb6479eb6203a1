#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <QString>

class QWidget;

// Builds long lists of widgets a few at a time on the event loop, behind an
// opaque "Loading…" cover, so the window stays responsive and nobody sees
// half-drawn rows. Every pending step belongs to its host widget: deleting the
// host (leaving the page) ends the build.
namespace tallyrook::ui::busy {

inline constexpr int CHUNK_SIZE = 10;
// The gap only lets the event loop paint between batches.
inline constexpr int STEP_GAP_MS = 1;

struct ChunkOptions {
    int chunk_size = CHUNK_SIZE;
    // The region hidden behind the overlay while more than one batch is built.
    QWidget* cover = nullptr;
    QString loading_text = QStringLiteral("Loading\u2026");
    // Runs once after the last row, unless the build was cancelled.
    std::function<void()> on_done = {};
};

// Calls build_one(index) for 0 … count-1 in order, chunk_size at a time; the
// first batch runs inside the call. A build already running on host stops first.
void run_chunked(QWidget* host, std::size_t count, std::function<void(std::size_t)> build_one,
                 ChunkOptions options = {});

// The same over a list of items: build_one(index, item).
template <class T, class F>
void run_chunked(QWidget* host, std::vector<T> items, F build_one, ChunkOptions options = {}) {
    auto shared = std::make_shared<const std::vector<T>>(std::move(items));
    const std::size_t count = shared->size();
    run_chunked(
        host, count, [shared, fn = std::move(build_one)](std::size_t i) mutable { fn(i, (*shared)[i]); },
        std::move(options));
}

// Stops the row build on host and removes its overlay; its on_done never runs.
void cancel(QWidget* host);

// Runs the steps one per event-loop turn (the first inside the call), so each
// section paints before the next is built. A chain already pending on host is dropped.
void run_steps(QWidget* host, std::vector<std::function<void()>> steps);
void cancel_steps(QWidget* host);

// For tests and callers that need to know: a row build or step chain pending on host.
bool is_building(const QWidget* host);
bool has_pending_steps(const QWidget* host);
// The loading overlay of the build on host, or nullptr.
QWidget* overlay(const QWidget* host);

} // namespace tallyrook::ui::busy
