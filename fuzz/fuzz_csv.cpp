// Fuzz target: the CSV parser and decoders on memory, and the import's CSV
// reader (encodings, limits, trimming, NFC) on a file.

#include "fuzz_targets.h"

#include <string>
#include <string_view>

#include "documents/csv.h"
#include "fuzz_support.h"

namespace tallyrook::fuzz {

int csv_one_input(const std::uint8_t* data, std::size_t size) {
    namespace csv = core::csv;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    for (const csv::Encoding encoding : {csv::Encoding::Utf8, csv::Encoding::Windows1252, csv::Encoding::Latin1}) {
        try {
            // Fed in two uneven pieces: a sequence split between chunks must
            // decode as if whole.
            csv::Decoder decoder(encoding);
            std::string text;
            decoder.decode(bytes.substr(0, size / 3), text);
            decoder.decode(bytes.substr(size / 3), text);
            decoder.finish();
            std::size_t fields = 0;
            csv::Parser parser([&fields](csv::Record&& record) { fields += record.size(); });
            parser.feed(std::string_view(text).substr(0, text.size() / 2));
            parser.feed(std::string_view(text).substr(text.size() / 2));
            parser.finish();
            // Whatever was read writes out and reads back the same.
            const auto records = csv::parse(text);
            if (csv::parse(csv::to_text(records, false)) != records) {
                __builtin_trap();
            }
        } catch (const csv::DecodeError&) {
        }
    }

    const auto path = input_file(".csv", data, size);
    import_file(path);
    return 0;
}

} // namespace tallyrook::fuzz

#ifdef TALLYROOK_FUZZ_MAIN
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return tallyrook::fuzz::csv_one_input(data, size);
}
#endif
