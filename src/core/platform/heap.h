#pragma once

// Tuning of the C library's allocator, for glibc; elsewhere these do nothing.
namespace tallyrook::core::platform {

// Keeps up to 32 MB of freed heap for reuse and serves blocks up to 4 MB from
// the heap rather than from freshly mapped pages. Process-wide; the first
// call sets it and later ones do nothing.
void keep_freed_heap();

// keep_freed_heap, then grows the heap by 32 MB at once and asks the kernel
// to back that range with 2 MB pages. For the window program's start, before
// it makes its threads: the start's few megabytes of widgets, fonts, images
// and database pages then take a handful of page faults instead of a
// thousand. Only memory that is used is ever given to the process.
void start_heap_in_large_pages();

} // namespace tallyrook::core::platform
