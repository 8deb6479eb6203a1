#pragma once

#include <cstddef>
#include <cstdint>

// The entry points of the reader fuzz targets. The libFuzzer programs call
// them for every input; the test suite calls them over a corpus, so the
// entry points are exercised wherever the fuzzer itself cannot be built.
// Each returns 0; an input may be refused with the reader's own error, and
// anything else escaping (or a crash) is a fault.
namespace tallyrook::fuzz {

int csv_one_input(const std::uint8_t* data, std::size_t size);
int xlsx_one_input(const std::uint8_t* data, std::size_t size);

} // namespace tallyrook::fuzz
