#include "platform/heap.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace tallyrook::core::platform {

namespace {

[[maybe_unused]] constexpr std::size_t HEAP_STEP = 32 * 1024 * 1024;
[[maybe_unused]] constexpr std::uintptr_t LARGE_PAGE = 2 * 1024 * 1024;
// Larger than what is left at the top of the heap when the program starts.
[[maybe_unused]] constexpr std::size_t GROWTH_BLOCK = 1024 * 1024;

// Never read: volatile, so the compiler keeps the allocation that holds the
// small-page start of the heap.
[[maybe_unused]] void* volatile held_gap = nullptr;

} // namespace

// Writing a document allocates and frees large buffers: font subsets, page
// contents and their compressed forms, the recorded pages themselves. glibc
// returns the top of the heap to the system at each such free and takes it
// back for the next, paying page faults and a TLB flush on every core each
// time. Keeping up to 32 MB of freed heap for reuse removes that cost for the
// whole process.
//
// Setting that threshold also stops glibc from raising the size above which
// it maps a fresh block for each allocation, wherever it stood at that
// moment: at 128 KB when the first document of a process is a small invoice.
// A long report's 200 KB of output then came from freshly mapped pages on
// every document, zeroed and faulted in one by one. Blocks up to 4 MB come
// from the heap instead, whichever document came first.
void keep_freed_heap() {
#if defined(__GLIBC__)
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_TRIM_THRESHOLD, static_cast<int>(HEAP_STEP));
        mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
    });
#endif
}

// Every 4 KB page the process touches for the first time costs a page fault,
// about ten microseconds in a virtual machine: a thousand of them were a
// tenth of the window program's start. A 2 MB page is one fault.
void start_heap_in_large_pages() {
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
    keep_freed_heap();
    static std::once_flag once;
    std::call_once(once, [] {
        // Each growth of the heap now reserves 32 MB beyond the request; a
        // block larger than what is left at its top makes the first one now.
        mallopt(M_TOP_PAD, static_cast<int>(HEAP_STEP));
        void* block = std::malloc(GROWTH_BLOCK);
        if (block == nullptr) {
            return;
        }
        // The block's chunk starts two words before it. Carving it from the
        // top wrote the new top's header just past it, in a small page: the
        // large pages start at the first 2 MB boundary after that. Freed,
        // the block goes back to the top, where the next allocations come from.
        const auto chunk = reinterpret_cast<std::uintptr_t>(block) - 2 * sizeof(std::size_t);
        std::free(block);
        const std::uintptr_t top_header = chunk + GROWTH_BLOCK + 2 * sizeof(std::size_t);
        const std::uintptr_t first = (top_header + 4 * sizeof(std::size_t) + LARGE_PAGE - 1) & ~(LARGE_PAGE - 1);
        const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0)) & ~(LARGE_PAGE - 1);
        // Only the range just grown: a heap glibc had to map elsewhere (no
        // room to grow the break) lies outside it, and then nothing is asked.
        if (end <= first || end - first > HEAP_STEP + GROWTH_BLOCK) {
            return;
        }
        // Advice only: refused, the heap keeps its small pages.
        if (madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE) != 0) {
            return;
        }
        // The heap up to that boundary is held by one block for the life of
        // the process, so the allocations of the start begin at it; of the
        // block only two pages are ever touched. A request of n bytes takes
        // a chunk of n + 8 rounded up to 16: this one ends at the boundary.
        held_gap = std::malloc(first - chunk - sizeof(std::size_t));
    });
#endif
}

} // namespace tallyrook::core::platform
