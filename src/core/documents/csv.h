#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Comma-separated files (RFC 4180): the reader behind the product import and
// the writer behind every CSV the program saves. Reading streams the file in
// chunks, so memory grows only with the records the caller keeps.
//
// The reader is as lenient as the spreadsheet programs whose files it meets: a
// quote inside an unquoted field is kept as a character, text after a closing
// quote is appended to the field, a quoted field left open at the end of the
// file ends there, and a blank line is a record without fields.
namespace tallyrook::core::csv {

using Record = std::vector<std::string>;
using RecordHandler = std::function<void(Record&& record)>;

enum class Encoding { Utf8, Windows1252, Latin1 };

// "utf-8", "windows-1252", "latin-1".
std::string_view encoding_name(Encoding encoding);

// The file could not be opened or read; the message is the system's reason
// with the path, e.g. "No such file or directory: '/tmp/a.csv'".
class OpenError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The bytes are not valid in the encoding tried.
class DecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Turns bytes of one encoding into UTF-8, chunk by chunk; a multi-byte sequence
// may be split across chunks. Windows-1252 refuses its five undefined bytes
// (0x81, 0x8D, 0x8F, 0x90, 0x9D); Latin-1 accepts every byte.
class Decoder {
public:
    explicit Decoder(Encoding encoding);

    // Appends the UTF-8 form of `bytes` to `out`. Throws DecodeError.
    void decode(std::string_view bytes, std::string& out);
    // Throws DecodeError when the input ended inside a multi-byte sequence.
    void finish();

private:
    Encoding encoding_;
    std::string pending_; // start of a UTF-8 sequence that the next chunk completes
};

// Splits UTF-8 text into records as it arrives, comma separated and
// double-quote quoted ("" inside quotes is one quote; commas and line breaks
// inside quotes belong to the field). Records end at CR LF, LF or CR.
class Parser {
public:
    explicit Parser(RecordHandler on_record);

    void feed(std::string_view text);
    // Ends the last record when the text did not end with a line break.
    void finish();

private:
    enum class State { StartRecord, StartField, InField, InQuotedField, QuoteInQuotedField, AfterCr };

    void end_field();
    void end_record();

    RecordHandler on_record_;
    State state_ = State::StartRecord;
    std::string field_;
    Record record_;
};

// All records of a UTF-8 text.
std::vector<Record> parse(std::string_view text);

// Streams the records of a file read in one encoding (for UTF-8 a leading
// byte-order mark is dropped). Throws OpenError or DecodeError; on a
// DecodeError some records may already have been handed over.
void read_file(const std::filesystem::path& path, Encoding encoding, const RecordHandler& on_record);

// Reads the file as UTF-8, else Windows-1252, else Latin-1: the first encoding
// in which every byte decodes wins. `restart` is called before each attempt, so
// the caller can drop what an attempt that failed half-way handed over.
// Returns the encoding used, or absent when none decodes. Throws OpenError.
std::optional<Encoding> read_file_any_encoding(const std::filesystem::path& path,
                                               const std::function<void(Encoding)>& restart,
                                               const RecordHandler& on_record);

// One record: fields separated by commas, a field quoted (inner quotes
// doubled) only when it holds a comma, a quote, CR or LF, ended by CR LF. A
// record of one empty field is written as "" so it reads back as a field and
// not as a blank line.
std::string format_record(const Record& record);

// The whole file's text, UTF-8, with a byte-order mark first when asked for.
std::string to_text(const std::vector<Record>& records, bool byte_order_mark = true);

// Writes the records through a temporary file beside `path` and a rename, so a
// failure leaves any earlier file untouched. Throws std::runtime_error with
// the system's reason.
void write_file(const std::filesystem::path& path, const std::vector<Record>& records, bool byte_order_mark = true);

} // namespace tallyrook::core::csv
