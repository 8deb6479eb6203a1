/*
 * Reads and writes comma-separated text. Reading is a pipeline: file chunks go through a Decoder,
 * which turns them into UTF-8, then through a Parser, which hands each finished record to a
 * callback. Both stages keep their state between chunks, so a character, a quoted field or a CR LF
 * pair may be split anywhere, and both need finish() after the last chunk. Trying several
 * encodings reruns the whole pipeline from the start of the file. Writing goes the other way:
 * records are formatted into one string in memory, which is then written in a single step.
 */
#include "documents/csv.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/utf8.h>

#include "platform/platform.h"

namespace tallyrook::core::csv {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t CHUNK_SIZE = 64 * 1024;
constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

// UTF-8 of each byte of a single-byte encoding; empty for a byte the encoding
// leaves undefined.
using ByteTable = std::array<std::string, 256>;

// Returns an empty string when the code point cannot be encoded. The byte tables use that same
// empty string as their mark for an undefined byte.
std::string utf8_of(UChar32 c) {
    char buffer[4];
    std::int32_t length = 0;
    UBool error = false;
    U8_APPEND(buffer, length, 4, c, error);
    return error ? std::string() : std::string(buffer, static_cast<std::size_t>(length));
}

// Each Latin-1 byte value is also its Unicode code point, so the number converts directly: byte
// 0xE9 becomes U+00E9, stored as C3 A9.
ByteTable latin1_table() {
    ByteTable table;
    for (int b = 0; b < 256; ++b) {
        table[static_cast<std::size_t>(b)] = utf8_of(b);
    }
    return table;
}

// ICU gives the mapping of the defined bytes. It maps the five bytes that
// Windows-1252 leaves undefined to C1 controls, but a file holding them is not
// Windows-1252 text, so they stay undefined here and the file falls through
// to Latin-1.
ByteTable windows1252_table() {
    // The ASCII half is filled before ICU is asked. If the converter cannot be opened, the upper
    // half stays empty and Decoder refuses every byte from 0x80 up for this encoding.
    ByteTable table;
    for (int b = 0; b < 0x80; ++b) {
        table[static_cast<std::size_t>(b)] = std::string(1, static_cast<char>(b));
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open("windows-1252", &status), &ucnv_close);
    if (U_FAILURE(status)) {
        return table;
    }
    // With the stop callback an unmappable byte is reported as an error; ICU's default would put a
    // substitute character in the table and make the byte look defined.
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    for (int b = 0x80; b < 0x100; ++b) {
        if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) {
            continue;
        }
        const char byte = static_cast<char>(b);
        UChar units[4];
        // ICU calls do nothing when they are passed a failed status, so it is cleared for each
        // byte; otherwise one failure would leave all later entries empty.
        status = U_ZERO_ERROR;
        ucnv_reset(converter.get());
        const std::int32_t n = ucnv_toUChars(converter.get(), units, 4, &byte, 1, &status);
        if (U_SUCCESS(status) && n == 1) {
            table[static_cast<std::size_t>(b)] = utf8_of(units[0]);
        }
    }
    return table;
}

// Both tables are built once, on the first call, and shared from then on. Anything but
// Windows-1252 gets the Latin-1 table, so UTF-8 must be handled before coming here.
const ByteTable& table_for(Encoding encoding) {
    static const ByteTable latin1 = latin1_table();
    static const ByteTable windows1252 = windows1252_table();
    return encoding == Encoding::Windows1252 ? windows1252 : latin1;
}

// Length of the UTF-8 sequence that starts at `p` if it is well formed
// (Unicode's table of well-formed byte sequences: no overlong forms, no
// surrogates, nothing above U+10FFFF); 0 when it is ill-formed; -1 when the
// `available` bytes are a valid start that is cut off.
int utf8_sequence(const unsigned char* p, std::size_t available) {
    const unsigned char b0 = p[0];
    int length = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (b0 < 0x80) {
        return 1;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        if (b0 == 0xE0) {
            lo = 0xA0;
        } else if (b0 == 0xED) {
            hi = 0x9F;
        }
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        if (b0 == 0xF0) {
            lo = 0x90;
        } else if (b0 == 0xF4) {
            hi = 0x8F;
        }
    } else {
        return 0;
    }
    for (int i = 1; i < length; ++i) {
        // Bytes that are present are checked before the cut-off is reported, so E2 28 is refused
        // at once instead of being held back for another chunk.
        if (static_cast<std::size_t>(i) >= available) {
            return -1;
        }
        const unsigned char b = p[i];
        if (i == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) {
            return 0;
        }
    }
    return length;
}

// The text reads like "'windows-1252' codec can't decode byte 0x81". For UTF-8 the callers pass
// the first byte of the bad sequence, which need not be the byte that broke it.
[[noreturn]] void throw_decode(Encoding encoding, unsigned char byte) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02x", byte);
    throw DecodeError("'" + std::string(encoding_name(encoding)) + "' codec can't decode byte " + hex);
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Used for failed reads as well as failed opens. The error number comes in as an argument because
// building the strings could change errno.
[[noreturn]] void throw_open(int error, const fs::path& path) {
    throw OpenError(std::string(std::strerror(error)) + ": '" + path.string() + "'");
}

} // namespace

std::string_view encoding_name(Encoding encoding) {
    switch (encoding) {
    case Encoding::Utf8:
        return "utf-8";
    case Encoding::Windows1252:
        return "windows-1252";
    case Encoding::Latin1:
        return "latin-1";
    }
    return "";
}

// ---- Decoder ----

Decoder::Decoder(Encoding encoding) : encoding_(encoding) {}

// On a throw, `out` may already hold text decoded from earlier bytes of the same call, so callers
// must not treat it as untouched.
void Decoder::decode(std::string_view bytes, std::string& out) {
    if (encoding_ != Encoding::Utf8) {
        const ByteTable& table = table_for(encoding_);
        for (char ch : bytes) {
            const auto b = static_cast<unsigned char>(ch);
            if (b < 0x80) {
                out.push_back(ch);
                continue;
            }
            const std::string& mapped = table[b];
            if (mapped.empty()) {
                throw_decode(encoding_, b);
            }
            out += mapped;
        }
        return;
    }
    // A sequence cut off by the previous chunk is completed from this one first.
    std::size_t start = 0;
    if (!pending_.empty()) {
        // At most three bytes can be pending, and four is the longest sequence, so this borrows
        // just enough to complete any of them. If the borrowed bytes reach past the sequence, the
        // extra ones are not consumed here.
        const std::size_t take = std::min<std::size_t>(4 - pending_.size(), bytes.size());
        std::string joined = pending_ + std::string(bytes.substr(0, take));
        const int n = utf8_sequence(reinterpret_cast<const unsigned char*>(joined.data()), joined.size());
        if (n == 0) {
            throw_decode(encoding_, static_cast<unsigned char>(pending_[0]));
        }
        // Still incomplete means the whole chunk was borrowed, so keeping `joined` loses nothing.
        if (n < 0) {
            pending_ = joined;
            return;
        }
        out.append(joined, 0, static_cast<std::size_t>(n));
        // Skips only the bytes this chunk contributed. With E2 82 pending and AC arriving first, n
        // is 3 and start is 3 - 2 = 1.
        start = static_cast<std::size_t>(n) - pending_.size();
        pending_.clear();
    }
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    // Valid UTF-8 needs no conversion, so the loop only checks it and moves i; the checked run is
    // copied in one append afterwards.
    std::size_t i = start;
    while (i < bytes.size()) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        const int n = utf8_sequence(p + i, bytes.size() - i);
        if (n == 0) {
            throw_decode(encoding_, p[i]);
        }
        if (n < 0) {
            break;
        }
        i += static_cast<std::size_t>(n);
    }
    out.append(bytes.data() + start, i - start);
    // Stores the cut-off tail, or empties pending_ when the chunk ended on a character boundary.
    pending_.assign(bytes.data() + i, bytes.size() - i);
}

// Single-byte encodings never fill pending_, so for them this does nothing.
void Decoder::finish() {
    if (!pending_.empty()) {
        throw_decode(encoding_, static_cast<unsigned char>(pending_[0]));
    }
}

// ---- Parser ----

Parser::Parser(RecordHandler on_record) : on_record_(std::move(on_record)) {}

// A moved-from string has an unspecified value, so it is cleared before the next field is built in
// it.
void Parser::end_field() {
    record_.push_back(std::move(field_));
    field_.clear();
}

// The handler may or may not move from the record it is given; clearing gives the next record an
// empty start either way.
void Parser::end_record() {
    on_record_(std::move(record_));
    record_.clear();
}

// States fall through without consuming a character until one can use it. For a,"b""c" the first
// comma ends field a, the quote opens InQuotedField, the doubled quote adds one quote character,
// and the last quote waits in QuoteInQuotedField for what follows. The fields are a and b"c.
void Parser::feed(std::string_view text) {
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const char c = *p;
        switch (state_) {
        // The record already ended at the CR, so a following LF is swallowed here, even when it
        // arrives in the next chunk. Without this state CR LF would yield an extra blank record.
        case State::AfterCr:
            state_ = State::StartRecord;
            if (c == '\n') {
                ++p;
                continue;
            }
            [[fallthrough]];
        case State::StartRecord:
            if (c == '\r' || c == '\n') {
                // A blank line: a record without fields.
                end_record();
                state_ = c == '\r' ? State::AfterCr : State::StartRecord;
                ++p;
                continue;
            }
            state_ = State::StartField;
            [[fallthrough]];
        case State::StartField:
            if (c == '"') {
                state_ = State::InQuotedField;
                ++p;
                continue;
            }
            state_ = State::InField;
            [[fallthrough]];
        case State::InField: {
            const char* q = p;
            while (q < end && *q != ',' && *q != '\r' && *q != '\n') {
                ++q;
            }
            field_.append(p, q);
            p = q;
            // At the end of the chunk the field stays open and the state stays InField, so the
            // next call appends to it.
            if (p == end) {
                continue;
            }
            end_field();
            // A comma promises another field, so a line "a," gives two fields, the second one
            // empty.
            if (*p == ',') {
                state_ = State::StartField;
            } else {
                end_record();
                state_ = *p == '\r' ? State::AfterCr : State::StartRecord;
            }
            ++p;
            continue;
        }
        case State::InQuotedField: {
            // Only a quote matters inside quotes, so commas and line breaks are copied along with
            // the rest.
            const char* q = static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(end - p)));
            if (q == nullptr) {
                field_.append(p, end);
                p = end;
                continue;
            }
            field_.append(p, q);
            state_ = State::QuoteInQuotedField;
            p = q + 1;
            continue;
        }
        case State::QuoteInQuotedField:
            if (c == '"') {
                field_.push_back('"');
                state_ = State::InQuotedField;
                ++p;
            } else {
                // Text after the closing quote joins the field, as spreadsheets read it.
                state_ = State::InField;
            }
            // When c is not a quote it has not been consumed: InField sees it next and treats a
            // comma or line break as the end of the field.
            continue;
        }
    }
}

// In the two excluded states no record is open, so empty text yields no records and a final line
// break adds none. Text ending in "a," still gets its empty last field.
void Parser::finish() {
    if (state_ != State::StartRecord && state_ != State::AfterCr) {
        end_field();
        end_record();
    }
    state_ = State::StartRecord;
}

std::vector<Record> parse(std::string_view text) {
    std::vector<Record> records;
    Parser parser([&records](Record&& record) { records.push_back(std::move(record)); });
    parser.feed(text);
    parser.finish();
    return records;
}

// ---- Reading files ----

void read_file(const fs::path& path, Encoding encoding, const RecordHandler& on_record) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        throw_open(errno, path);
    }
    Decoder decoder(encoding);
    Parser parser(on_record);
    std::string chunk(CHUNK_SIZE, '\0');
    std::string decoded;
    bool first = true;
    while (true) {
        // fread need not set errno on failure, so it is zeroed first to keep a stale value out of
        // the message; EIO stands in when it stays zero.
        errno = 0;
        const std::size_t n = std::fread(chunk.data(), 1, chunk.size(), file.get());
        if (n == 0) {
            if (std::ferror(file.get())) {
                throw_open(errno != 0 ? errno : EIO, path);
            }
            break;
        }
        std::string_view bytes(chunk.data(), n);
        // Only the start of the file can hold the mark. The first read fills up to 64 KiB, so the
        // three bytes arrive together.
        if (first && encoding == Encoding::Utf8 && bytes.substr(0, UTF8_BOM.size()) == UTF8_BOM) {
            bytes.remove_prefix(UTF8_BOM.size());
        }
        first = false;
        decoded.clear();
        decoder.decode(bytes, decoded);
        parser.feed(decoded);
    }
    // The decoder finishes first, so a file that ends inside a character throws before its last
    // open record is handed over.
    decoder.finish();
    parser.finish();
}

std::optional<Encoding> read_file_any_encoding(const fs::path& path, const std::function<void(Encoding)>& restart,
                                               const RecordHandler& on_record) {
    // The strictest encoding goes first and the one that accepts every byte last; in another order
    // Latin-1 would always win. A lone 0xE9 before a comma fails as UTF-8 and is read as
    // Windows-1252, while a file with 0x81 in it ends up as Latin-1.
    for (Encoding encoding : {Encoding::Utf8, Encoding::Windows1252, Encoding::Latin1}) {
        restart(encoding);
        try {
            // An OpenError is not caught below, since another encoding would not help with a file
            // that cannot be read.
            read_file(path, encoding, on_record);
            return encoding;
        } catch (const DecodeError&) {
            // The next encoding gets its turn.
        }
    }
    return std::nullopt;
}

// ---- Writing ----

std::string format_record(const Record& record) {
    std::string line;
    if (record.size() == 1 && record.front().empty()) {
        return "\"\"\r\n";
    }
    for (std::size_t i = 0; i < record.size(); ++i) {
        if (i > 0) {
            line.push_back(',');
        }
        const std::string& field = record[i];
        // A field such as a"b is written as "a""b"; one with only spaces or letters goes out as it
        // is.
        if (field.find_first_of(",\"\r\n") == std::string::npos) {
            line += field;
            continue;
        }
        line.push_back('"');
        for (char c : field) {
            if (c == '"') {
                line.push_back('"');
            }
            line.push_back(c);
        }
        line.push_back('"');
    }
    line += "\r\n";
    return line;
}

std::string to_text(const std::vector<Record>& records, bool byte_order_mark) {
    std::string text;
    if (byte_order_mark) {
        text += UTF8_BOM;
    }
    for (const Record& record : records) {
        text += format_record(record);
    }
    return text;
}

// The full text exists before the file is touched, so memory use grows with the size of the
// output.
void write_file(const fs::path& path, const std::vector<Record>& records, bool byte_order_mark) {
    platform::write_file_atomic(path, to_text(records, byte_order_mark));
}

} // namespace tallyrook::core::csv
