// Fuzz target: the workbook reader (zip, package relationships, shared
// strings, styles, the sheet) and the import's use of it, on a file.

#include "fuzz_targets.h"

#include "documents/xlsx.h"
#include "fuzz_support.h"

namespace tallyrook::fuzz {

int xlsx_one_input(const std::uint8_t* data, std::size_t size) {
    const auto path = input_file(".xlsx", data, size);
    try {
        core::xlsx::ReadLimits limits;
        limits.max_rows = 100000;
        std::size_t cells = 0;
        core::xlsx::read_active_sheet(path, [&cells](core::xlsx::Row&& row) { cells += row.size(); }, limits);
    } catch (const core::xlsx::OpenError&) {
    } catch (const core::xlsx::ReadError&) {
    }
    import_file(path);
    return 0;
}

} // namespace tallyrook::fuzz

#ifdef TALLYROOK_FUZZ_MAIN
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return tallyrook::fuzz::xlsx_one_input(data, size);
}
#endif
