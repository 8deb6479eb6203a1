#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#if defined(__GLIBC__)
#include <unistd.h>
#endif

#include "platform/heap.h"

using namespace tallyrook;

namespace {

constexpr std::uintptr_t LARGE_PAGE = 2 * 1024 * 1024;

// The VmFlags line of the mapping that holds `address`, empty when none does.
std::string vm_flags_of(std::uintptr_t address) {
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        unsigned long start = 0;
        unsigned long end = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> start >> dash >> end && dash == '-') {
            inside = start <= address && address < end;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            return line;
        }
    }
    return {};
}

} // namespace

// After the call, the start's allocations come from the heap's top, from a
// 2 MB boundary on, in a range the kernel was asked to back with 2 MB pages.
// In a process of its own, so the test sees a heap as fresh as a program's.
TEST(Heap, StartAllocationsBeginAtALargePageBoundaryOfTheHeap) {
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "glibc's own allocator only";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            core::platform::start_heap_in_large_pages();
            // Under the 4 MB from which blocks are mapped apart and larger
            // than any block freed so far: carved from the top.
            auto* block = static_cast<char*>(std::malloc(3 * 1024 * 1024));
            const auto at = reinterpret_cast<std::uintptr_t>(block);
            const bool in_heap = block != nullptr && block < static_cast<char*>(sbrk(0));
            const bool at_boundary = at % LARGE_PAGE == 2 * sizeof(std::size_t);
            const std::string flags = vm_flags_of(at);
            const bool thp = std::filesystem::exists("/sys/kernel/mm/transparent_hugepage/enabled");
            const bool advised = !thp || flags.find(" hg") != std::string::npos;
            std::fprintf(stderr, "block %p, break %p, %s\n", static_cast<void*>(block), sbrk(0), flags.c_str());
            std::_Exit(in_heap && at_boundary && advised ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
#endif
}
