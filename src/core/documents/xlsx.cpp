/*
 * Reads the active sheet of an XLSX workbook and hands its rows, as text cells, to a callback one
 * at a time. read_workbook drives it: it opens the zip archive, follows the package relationships
 * to the workbook, loads shared strings and date styles, and then streams the sheet part through
 * SheetHandler, which needs both tables complete beforehand. The XML handlers must be able to
 * start over when the reader restarts a part. Failures up to finding the sheet part surface as
 * OpenError, broken sheet data as ReadError, and sizes beyond the limits as LimitError.
 */
#include "documents/xlsx.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include <zip.h>

#include "documents/xml_reader.h"
#include "platform/late_library.h"

namespace tallyrook::core::xlsx {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t MAX_COLUMNS = 16384; // A to XFD
constexpr double MS_PER_DAY = 86400000.0;

// ---- Zip ----

// libzip is opened at the first XLSX read rather than at every start of the
// programs.
struct ZipApi {
    // decltype takes each signature from the libzip header, so a pointer cannot drift from the
    // declaration it stands for. A member added here needs its entry in libzip(), in the same
    // order.
    decltype(&::zip_open) zip_open;
    decltype(&::zip_discard) zip_discard;
    decltype(&::zip_fopen_index) zip_fopen_index;
    decltype(&::zip_fread) zip_fread;
    decltype(&::zip_fclose) zip_fclose;
    decltype(&::zip_strerror) zip_strerror;
    decltype(&::zip_file_strerror) zip_file_strerror;
    decltype(&::zip_name_locate) zip_name_locate;
    decltype(&::zip_stat_init) zip_stat_init;
    decltype(&::zip_stat_index) zip_stat_index;
    decltype(&::zip_error_init_with_code) zip_error_init_with_code;
    decltype(&::zip_error_strerror) zip_error_strerror;
    decltype(&::zip_error_fini) zip_error_fini;
};

// The first call loads the library and looks up the functions; C++ initialises the two statics
// once even when threads arrive together. If loading throws, they stay unset and the next call
// tries again.
const ZipApi& libzip() {
    static const platform::LateLibrary library(TALLYROOK_LIBZIP_NAME, "reading XLSX files");
    static const ZipApi api{
        TALLYROOK_LATE_FUNCTION(library, zip_open),
        TALLYROOK_LATE_FUNCTION(library, zip_discard),
        TALLYROOK_LATE_FUNCTION(library, zip_fopen_index),
        TALLYROOK_LATE_FUNCTION(library, zip_fread),
        TALLYROOK_LATE_FUNCTION(library, zip_fclose),
        TALLYROOK_LATE_FUNCTION(library, zip_strerror),
        TALLYROOK_LATE_FUNCTION(library, zip_file_strerror),
        TALLYROOK_LATE_FUNCTION(library, zip_name_locate),
        TALLYROOK_LATE_FUNCTION(library, zip_stat_init),
        TALLYROOK_LATE_FUNCTION(library, zip_stat_index),
        TALLYROOK_LATE_FUNCTION(library, zip_error_init_with_code),
        TALLYROOK_LATE_FUNCTION(library, zip_error_strerror),
        TALLYROOK_LATE_FUNCTION(library, zip_error_fini),
    };
    return api;
}

struct ZipDiscard {
    // Discarding instead of closing fits an archive opened read-only: there are no changes to
    // write back.
    void operator()(zip_t* archive) const { libzip().zip_discard(archive); }
};
struct ZipFileClose {
    void operator()(zip_file_t* file) const { libzip().zip_fclose(file); }
};

// A failure while parsing one part, before it is known whether it counts as
// opening the workbook or reading the sheet.
class PartError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One part of the archive, inflated as it is read.
class ZipSource : public xml::Source {
public:
    ZipSource(zip_t* archive, zip_uint64_t index, const std::string& name) : name_(name) {
        // Opening in the constructor means that a part which cannot be opened fails here, and
        // read() can count on a valid file_.
        file_.reset(libzip().zip_fopen_index(archive, index, 0));
        if (!file_) {
            throw PartError(name + ": " + libzip().zip_strerror(archive));
        }
    }

    std::size_t read(char* buffer, std::size_t size) override {
        const zip_int64_t n = libzip().zip_fread(file_.get(), buffer, size);
        if (n < 0) {
            throw PartError(name_ + ": " + libzip().zip_file_strerror(file_.get()));
        }
        return static_cast<std::size_t>(n);
    }

private:
    std::unique_ptr<zip_file_t, ZipFileClose> file_;
    // A reference, not a copy: the string must outlive the source. Archive::parse passes its own
    // name argument, which lasts for the whole parse.
    const std::string& name_;
};

// Inflating a large part costs about twice what scanning it does. A thread
// of its own inflates a few chunks ahead of the scanner, so the two overlap;
// only those chunks are held, so memory stays bounded whatever the part's size.
class PrefetchSource : public xml::Source {
public:
    // The thread starts in the constructor's body, when every member is built. From then on inner_
    // belongs to the thread, and read() must not touch it.
    explicit PrefetchSource(std::unique_ptr<xml::Source> inner) : inner_(std::move(inner)) {
        thread_ = std::thread([this] { produce(); });
    }

    ~PrefetchSource() override {
        {
            // The flag is set under the mutex so that produce() cannot miss it between testing its
            // wait condition and going to sleep. The thread looks at the flag before each chunk,
            // so the join waits for the chunk in hand at most.
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    PrefetchSource(const PrefetchSource&) = delete;
    PrefetchSource& operator=(const PrefetchSource&) = delete;

    std::size_t read(char* buffer, std::size_t size) override {
        // current_ and offset_ are used by the reading thread alone, so the lock is needed only
        // when the current chunk is used up and the next one has to come from the queue.
        if (offset_ == current_.size()) {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return !ready_.empty() || finished_; });
            // An empty queue after the wait means that the thread has finished. Chunks queued
            // before a failure are therefore delivered first, and the stored exception follows
            // them on this thread.
            if (ready_.empty()) {
                if (error_) {
                    std::rethrow_exception(error_);
                }
                return 0;
            }
            // The used buffer goes back to produce() for refilling, so a long part is read with a
            // handful of allocations.
            spare_.push_back(std::move(current_));
            current_ = std::move(ready_.front());
            ready_.pop_front();
            offset_ = 0;
            lock.unlock();
            changed_.notify_all();
        }
        // A read stops at the end of the chunk and may return less than asked: with 100 bytes left
        // and a size of 4096 it returns 100, and the next call fetches a new chunk. Zero is kept
        // for the end of the part.
        const std::size_t n = std::min(size, current_.size() - offset_);
        std::memcpy(buffer, current_.data() + offset_, n);
        offset_ += n;
        return n;
    }

private:
    static constexpr std::size_t CHUNK = 256 * 1024;
    // Eight chunks of 256 KiB let 2 MiB of inflated text wait in the queue before the thread
    // pauses.
    static constexpr std::size_t AHEAD = 8;

    void produce() {
        try {
            while (true) {
                std::string chunk;
                {
                    std::unique_lock lock(mutex_);
                    changed_.wait(lock, [this] { return ready_.size() < AHEAD || stopping_; });
                    if (stopping_) {
                        break;
                    }
                    if (!spare_.empty()) {
                        chunk = std::move(spare_.back());
                        spare_.pop_back();
                    }
                }
                // Done outside the lock, as is the inflating below, so the scanner can take queued
                // chunks meanwhile. A recycled full chunk already has this size and is not filled
                // with zeros again.
                chunk.resize(CHUNK);
                std::size_t filled = 0;
                // The inner source may return short reads, so the chunk is filled until it is full
                // or the source reports its end with 0.
                while (filled < CHUNK) {
                    const std::size_t n = inner_->read(chunk.data() + filled, CHUNK - filled);
                    if (n == 0) {
                        break;
                    }
                    filled += n;
                }
                chunk.resize(filled);
                std::lock_guard lock(mutex_);
                // A part's last, partly filled chunk is queued like the others; the round after it
                // reads nothing and ends the loop here, so no empty chunk enters the queue.
                if (filled == 0) {
                    break;
                }
                ready_.push_back(std::move(chunk));
                changed_.notify_all();
            }
        } catch (...) {
            std::lock_guard lock(mutex_);
            error_ = std::current_exception();
        }
        // Every way out of the loop comes through here: stopping, the end of the part and a
        // failure. Without finished_ a reader waiting on an empty queue would sleep forever.
        std::lock_guard lock(mutex_);
        finished_ = true;
        changed_.notify_all();
    }

    std::unique_ptr<xml::Source> inner_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> ready_;
    std::vector<std::string> spare_;
    std::string current_;
    std::size_t offset_ = 0;
    bool stopping_ = false;
    bool finished_ = false;
    std::exception_ptr error_;
    // Last, so that it starts once everything it uses is built.
    std::thread thread_;
};

class Archive {
public:
    // A libzip that cannot be loaded is reported as OpenError, like a file that cannot be opened,
    // so callers deal with one kind of failure for both.
    Archive(const fs::path& path, xml::Reader reader) : reader_(reader) {
        const ZipApi* zip = nullptr;
        try {
            zip = &libzip();
        } catch (const platform::LibraryError& e) {
            throw OpenError(e.what());
        }
        int code = 0;
        zip_t* archive = zip->zip_open(path.c_str(), ZIP_RDONLY, &code);
        if (archive == nullptr) {
            zip_error_t error;
            zip->zip_error_init_with_code(&error, code);
            // The text belongs to the error object, so it is copied into a string before
            // zip_error_fini releases it.
            std::string reason = zip->zip_error_strerror(&error);
            zip->zip_error_fini(&error);
            throw OpenError(reason + ": '" + path.string() + "'");
        }
        archive_.reset(archive);
    }

    std::optional<zip_int64_t> locate(const std::string& name) const {
        // The exact name is tried first, so it wins when two entries differ only in case. The
        // second search accepts archives whose entries are spelled in another case than their
        // relationships.
        zip_int64_t index = libzip().zip_name_locate(archive_.get(), name.c_str(), 0);
        if (index < 0) {
            index = libzip().zip_name_locate(archive_.get(), name.c_str(), ZIP_FL_NOCASE);
        }
        return index < 0 ? std::nullopt : std::optional<zip_int64_t>(index);
    }

    bool has(const std::string& name) const { return locate(name).has_value(); }

    // Streams one part through the XML reader. Throws PartError for a missing
    // or broken part; a handler's own exception passes through unchanged.
    void parse(const std::string& name, xml::Handler& handler) const {
        const std::optional<zip_int64_t> index = locate(name);
        if (!index) {
            throw PartError("There is no item named '" + name + "' in the archive");
        }
        // A thread costs more than it saves on the small parts.
        constexpr zip_uint64_t PREFETCH_FROM = 1024 * 1024;
        // The size is looked up before a source exists, because a prefetching source reads the
        // archive from its own thread and a zip_t is not to be used by two threads at once.
        zip_stat_t stat;
        libzip().zip_stat_init(&stat);
        // Prefetching needs a size that libzip marks as valid; without one the part is read
        // directly, which gives the same bytes.
        const bool prefetch =
            libzip().zip_stat_index(archive_.get(), static_cast<zip_uint64_t>(*index), 0, &stat) == 0 &&
            (stat.valid & ZIP_STAT_SIZE) != 0 && stat.size >= PREFETCH_FROM;
        // A factory instead of a ready source: a zip stream runs forward only, so reading a part
        // again after a restart takes a newly opened one.
        const auto open = [&]() -> std::unique_ptr<xml::Source> {
            auto source = std::make_unique<ZipSource>(archive_.get(), static_cast<zip_uint64_t>(*index), name);
            if (prefetch) {
                return std::make_unique<PrefetchSource>(std::move(source));
            }
            return source;
        };
        try {
            // Handlers run inside this call. Only syntax errors are turned into PartError, so a
            // ReadError or LimitError from SheetHandler reaches the caller as it is.
            xml::parse(open, handler, reader_);
        } catch (const xml::SyntaxError& e) {
            throw PartError(name + ": " + e.what());
        }
    }

private:
    std::unique_ptr<zip_t, ZipDiscard> archive_;
    xml::Reader reader_;
};

// ---- Package structure ----

struct Relationship {
    std::string id;
    std::string type;
    std::string target;
    bool external = false;
};

class RelationshipsHandler final : public xml::Handler {
public:
    std::vector<Relationship> relationships;

    void start(std::string_view name, xml::Attributes attributes) override {
        if (name != "Relationship") {
            return;
        }
        Relationship r;
        r.id = xml::find(attributes, "Id").value_or("");
        r.type = xml::find(attributes, "Type").value_or("");
        r.target = xml::find(attributes, "Target").value_or("");
        // A missing TargetMode compares unequal and leaves the relationship internal. An external
        // target lies outside the archive, so read_workbook passes over it.
        r.external = xml::find(attributes, "TargetMode") == "External";
        relationships.push_back(std::move(r));
    }
    void end(std::string_view) override {}
    void restart() override { relationships.clear(); }
};

// Used on relationship types, which are long URIs. The strict and the transitional form of OOXML
// differ in the front part, so comparing the last segment accepts both.
bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The slash stays on, so a file name can be appended directly: "xl/workbook.xml" gives "xl/", and
// a part at the package root gives an empty string.
std::string directory_of(std::string_view part) {
    const std::size_t slash = part.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1));
}

// A relationship target as a part name: absolute targets start at the package
// root, relative ones at the source part's folder; "." and ".." resolved.
std::string resolve_target(std::string_view source_dir, std::string_view target) {
    // With the source folder "xl/", "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml",
    // while "/xl/styles.xml" ignores the folder and becomes "xl/styles.xml". Zip entry names have
    // no leading slash, so it is dropped.
    std::string joined = !target.empty() && target.front() == '/' ? std::string(target.substr(1))
                                                                  : std::string(source_dir) + std::string(target);
    std::vector<std::string> segments;
    std::size_t start = 0;
    while (start <= joined.size()) {
        std::size_t slash = joined.find('/', start);
        if (slash == std::string::npos) {
            slash = joined.size();
        }
        const std::string segment = joined.substr(start, slash - start);
        if (segment == "..") {
            // A ".." at the package root has nothing to remove and is ignored, so the result stays
            // a name within the package.
            if (!segments.empty()) {
                segments.pop_back();
            }
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        start = slash + 1;
    }
    std::string out;
    for (const std::string& segment : segments) {
        if (!out.empty()) {
            out.push_back('/');
        }
        out += segment;
    }
    return out;
}

// OOXML keeps a part's relationships in a "_rels" folder beside it: "xl/workbook.xml" has them in
// "xl/_rels/workbook.xml.rels".
std::string relationships_part(std::string_view part) {
    const std::size_t slash = part.rfind('/');
    const std::string_view dir = slash == std::string_view::npos ? std::string_view() : part.substr(0, slash + 1);
    const std::string_view file = slash == std::string_view::npos ? part : part.substr(slash + 1);
    return std::string(dir) + "_rels/" + std::string(file) + ".rels";
}

// Throws PartError when the part is missing, so a caller for whom it is optional has to ask
// Archive::has first.
std::vector<Relationship> read_relationships(const Archive& archive, const std::string& part) {
    RelationshipsHandler handler;
    archive.parse(part, handler);
    return std::move(handler.relationships);
}

// Collects the sheets in document order, which matters because activeTab is a position in that
// list and not a sheet's id. The relationship id then leads to the sheet's part.
class WorkbookHandler final : public xml::Handler {
public:
    struct Sheet {
        std::string name;
        std::string relationship_id;
    };
    std::vector<Sheet> sheets;
    std::optional<std::size_t> active_tab;
    bool date1904 = false;

    void start(std::string_view name, xml::Attributes attributes) override {
        if (name == "workbookPr") {
            if (const auto v = xml::find(attributes, "date1904")) {
                date1904 = *v == "1" || *v == "true";
            }
        } else if (name == "workbookView" && !seen_view_) {
            // The first view is the one a spreadsheet program opens with.
            seen_view_ = true;
            if (const auto v = xml::find(attributes, "activeTab")) {
                std::size_t tab = 0;
                const char* end = v->data() + v->size();
                // The whole value has to be digits: "-1" or "2x" leaves active_tab absent, and
                // read_workbook then takes the first sheet.
                if (std::from_chars(v->data(), end, tab).ptr == end) {
                    active_tab = tab;
                }
            }
        } else if (name == "sheet") {
            Sheet sheet;
            sheet.name = xml::find(attributes, "name").value_or("");
            // The link to the part is r:id, an attribute in the relationships namespace, unlike
            // the plain name beside it.
            sheet.relationship_id = xml::find(attributes, "id", true).value_or("");
            sheets.push_back(std::move(sheet));
        }
    }
    void end(std::string_view) override {}
    // Assigning a fresh handler also resets seen_view_; otherwise the first view would be passed
    // over in the second reading.
    void restart() override { *this = WorkbookHandler(); }

private:
    bool seen_view_ = false;
};

// OOXML writes characters that XML cannot hold as _xHHHH_ (and a literal
// "_x" that looks like one as _x005F_x...). Appends the resolved text.
void append_unescaped(std::string& out, std::string_view text) {
    // Most text has no escape, so it is appended whole without the walk below.
    if (text.find("_x") == std::string_view::npos) {
        out.append(text);
        return;
    }
    out.reserve(out.size() + text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        // An escape is seven characters long, so the closing underscore at i + 6 has to lie within
        // the text. "_x000D_" gives a carriage return.
        if (text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && text[i + 6] == '_') {
            unsigned code = 0;
            const char* first = text.data() + i + 2;
            const auto [ptr, ec] = std::from_chars(first, first + 4, code, 16);
            // All four characters must be hex digits. Surrogate codes have no UTF-8 form of their
            // own, so such a sequence stays in the text as written.
            if (ec == std::errc() && ptr == first + 4 && (code < 0xD800 || code > 0xDFFF)) {
                // Encodes the code as UTF-8. Four hex digits reach 0xFFFF at most, so one to three
                // bytes are enough: 0x41 gives one byte, 0xE9 gives C3 A9.
                if (code < 0x80) {
                    out.push_back(static_cast<char>(code));
                } else if (code < 0x800) {
                    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
                    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
                } else {
                    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
                    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
                    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
                }
                // Reading resumes behind the escape and the output is not scanned again. So
                // "_x005F_x000D_" yields "_" and then the literal "x000D_", which together show as
                // "_x000D_".
                i += 7;
                continue;
            }
        }
        out.push_back(text[i]);
        ++i;
    }
}

std::string unescape(std::string_view text) {
    std::string out;
    append_unescaped(out, text);
    return out;
}

// Shared strings: the text of each <si>, rich text runs joined; phonetic
// guides (<rPh>) are reading aids, not part of the text.
class SharedStringsHandler final : public xml::Handler {
public:
    std::vector<std::string> strings;

    void start(std::string_view name, xml::Attributes) override {
        if (name == "si") {
            in_item_ = true;
            current_.clear();
        } else if (name == "rPh") {
            ++phonetic_depth_;
        } else if (name == "t" && in_item_ && phonetic_depth_ == 0) {
            in_text_ = true;
        }
    }
    void end(std::string_view name) override {
        if (name == "si") {
            // Unescaping waits for the end of the item, since text() may deliver a string in
            // pieces that split an escape. An item without text still adds an empty string,
            // because cells refer to strings by position.
            strings.push_back(unescape(current_));
            in_item_ = false;
        } else if (name == "rPh") {
            --phonetic_depth_;
        } else if (name == "t") {
            in_text_ = false;
        }
    }
    void text(std::string_view chars) override {
        if (in_text_) {
            current_ += chars;
        }
    }
    void restart() override { *this = SharedStringsHandler(); }

private:
    bool in_item_ = false;
    bool in_text_ = false;
    int phonetic_depth_ = 0;
    std::string current_;
};

// OOXML's built-in formats are referred to by number alone, without a format code in the styles
// part, so is_date_format has nothing to read for them and the date ids are listed here.
bool is_builtin_date_format(long id) {
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

// strtol on an attribute's value, as the C library reads it (leading digits,
// 0 for none).
long leading_number(std::optional<std::string_view> value) {
    // strtol needs a terminated string, which a view does not promise, hence the copy. "14" gives
    // 14 and "abc" gives 0.
    return value ? std::strtol(std::string(*value).c_str(), nullptr, 10) : 0;
}

// Which cell formats (by their index, the cells' s attribute) show dates.
class StylesHandler final : public xml::Handler {
public:
    // Call it after the parse: format ids are resolved here and not at each xf, when the table of
    // custom formats may be incomplete. The result has one entry per cell format, in file order.
    std::vector<bool> date_styles() const {
        std::vector<bool> out;
        out.reserve(format_ids_.size());
        for (long id : format_ids_) {
            const auto custom = custom_formats_.find(id);
            // A format code in the file takes precedence over the built-in meaning of the same id.
            out.push_back(custom != custom_formats_.end() ? is_date_format(custom->second)
                                                          : is_builtin_date_format(id));
        }
        return out;
    }

    void start(std::string_view name, xml::Attributes attributes) override {
        if (name == "numFmts") {
            in_formats_ = true;
        } else if (name == "cellXfs") {
            // xf elements also occur under cellStyleXfs, and numFmt under differential formats.
            // Counting those would shift the positions that the cells' s attribute refers to, so
            // both are taken from their own lists only.
            in_cell_formats_ = true;
        } else if (name == "numFmt" && in_formats_) {
            const auto id = xml::find(attributes, "numFmtId");
            const auto code = xml::find(attributes, "formatCode");
            if (id && code) {
                custom_formats_[leading_number(id)] = std::string(*code);
            }
        } else if (name == "xf" && in_cell_formats_) {
            format_ids_.push_back(leading_number(xml::find(attributes, "numFmtId")));
        }
    }
    void end(std::string_view name) override {
        if (name == "numFmts") {
            in_formats_ = false;
        } else if (name == "cellXfs") {
            in_cell_formats_ = false;
        }
    }
    void restart() override { *this = StylesHandler(); }

private:
    bool in_formats_ = false;
    bool in_cell_formats_ = false;
    std::map<long, std::string> custom_formats_;
    std::vector<long> format_ids_;
};

// Parses the whole text as one finite number. std::from_chars accepts neither surrounding spaces
// nor a leading plus, so these are removed first.
std::optional<double> stored_number(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '+')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Trailing characters, values beyond the range of a double and the words "inf" and "nan" give
    // no number; the cell then keeps its stored text.
    if (ec != std::errc() || ptr != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// True when number_text gives the stored text back unchanged, so the
// conversion to a double and back can be skipped: a plain decimal without
// leading zeros or trailing zeros after the point, of at most 15 significant
// digits (which a double holds exactly as written), and not so small that its
// exponent form would be the shorter one. Most stored numbers are of this kind.
bool shows_as_stored(std::string_view text) {
    const auto digits_from = [&](std::size_t i) {
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            ++i;
        }
        return i;
    };
    const bool negative = !text.empty() && text.front() == '-';
    const std::size_t int_begin = negative ? 1 : 0;
    const std::size_t int_end = digits_from(int_begin);
    const std::size_t int_digits = int_end - int_begin;
    if (int_digits == 0) {
        return false;
    }
    const bool zero_int = text[int_begin] == '0';
    // "007" would come back as "7", so a number with leading zeros takes the long way.
    if (zero_int && int_digits > 1) {
        return false;
    }
    std::size_t fraction_digits = 0;
    std::size_t fraction_zeros = 0; // right after the point
    if (int_end < text.size()) {
        if (text[int_end] != '.') {
            return false;
        }
        const std::size_t fraction_begin = int_end + 1;
        const std::size_t fraction_end = digits_from(fraction_begin);
        fraction_digits = fraction_end - fraction_begin;
        // Refuses exponents and other trailing characters, a bare point as in "5.", and "1.50",
        // which number_text would shorten to "1.5".
        if (fraction_end != text.size() || fraction_digits == 0 || text.back() == '0') {
            return false;
        }
        // Needs no bounds test: the last character is known by now not to be a zero, so the loop
        // stops within the text.
        while (text[fraction_begin + fraction_zeros] == '0') {
            ++fraction_zeros;
        }
    }
    if (zero_int) {
        if (fraction_digits == 0) {
            return !negative; // "-0" shows as "0"
        }
        // From 0.000d on, "de-04" is shorter than the decimal form.
        return fraction_zeros <= 2 && fraction_digits - fraction_zeros <= 15;
    }
    return int_digits + fraction_digits <= 15;
}

// What the cells need from the rest of the workbook. It is filled before the sheet is parsed, and
// SheetHandler keeps a reference to it.
struct WorkbookInfo {
    std::vector<std::string> shared_strings;
    std::vector<bool> date_styles;
    bool date1904 = false;
};

// The last row and column of a range reference ("A1:E20" gives 19 and 4);
// absent when it cannot be read.
std::optional<std::pair<std::size_t, std::size_t>> range_end(std::string_view range) {
    const std::size_t colon = range.find(':');
    const std::string_view last = colon == std::string_view::npos ? range : range.substr(colon + 1);
    std::size_t digits = 0;
    while (digits < last.size() && !std::isdigit(static_cast<unsigned char>(last[digits]))) {
        ++digits;
    }
    std::size_t row = 0;
    const std::string_view number = last.substr(digits);
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), row);
    // Row numbers count from one, so 0 is as unreadable as a missing number. Either way no end is
    // known, and the checks on each row and cell have to do the work.
    if (ec != std::errc() || end != number.data() + number.size() || row == 0) {
        return std::nullopt;
    }
    std::size_t column = 0;
    if (digits > 0) {
        const std::optional<std::size_t> index = column_index(last.substr(0, digits));
        // Letters that name no valid column count as MAX_COLUMNS, one past the highest index
        // 16383. A range without letters gives column 0.
        column = index ? *index : MAX_COLUMNS;
    }
    return std::make_pair(row - 1, column);
}

// A cell's style index as strtoul reads it (0 for none); the common short
// run of digits without a copy.
std::size_t style_index(std::string_view text) {
    // Nine digits stay below one thousand million, so the sum below cannot overflow.
    if (!text.empty() && text.size() <= 9 &&
        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        std::size_t value = 0;
        for (const char c : text) {
            value = value * 10 + static_cast<std::size_t>(c - '0');
        }
        return value;
    }
    return std::strtoul(std::string(text).c_str(), nullptr, 10);
}

// Turns the sheet's XML events into rows. A row element collects its cells in row_ and hands them
// over at its end; a cell gathers its raw text first and is converted at its own end, when type,
// style and value are all known. Buffers circulate between row_, cell_ and spare_, so the same
// strings serve row after row.
class SheetHandler final : public xml::Handler {
public:
    // info and on_row are kept as references and must outlive the handler; limits is copied.
    SheetHandler(const WorkbookInfo& info, const RowHandler& on_row, const ReadLimits& limits)
        : info_(info), on_row_(on_row), limits_(limits) {}

    void start(std::string_view name, xml::Attributes attributes) override {
        if (name == "dimension") {
            // The sheet's own statement of its size: a sheet beyond the limits
            // is refused before a row of it is read.
            if (const auto ref = xml::find(attributes, "ref")) {
                if (const auto end = range_end(*ref)) {
                    check_row(end->first);
                    check_column(end->second);
                }
            }
        } else if (name == "row") {
            // Rows the sheet does not list still count towards its size.
            std::size_t index = state_.rows_seen;
            if (const auto r = xml::find(attributes, "r")) {
                std::size_t number = 0;
                const auto [end, ec] = std::from_chars(r->data(), r->data() + r->size(), number);
                if (ec == std::errc() && end == r->data() + r->size() && number > 0) {
                    // A row number may move the count forward but not back. After five rows, r="9"
                    // gives index 8, while r="2" leaves it at 5, so a sheet cannot hide its length
                    // behind repeated numbers.
                    index = std::max(index, number - 1);
                }
            }
            check_row(index);
            state_.rows_seen = index + 1;
            state_.in_row = true;
            recycle_row();
            state_.next_column = 0;
        } else if (name == "c" && state_.in_row) {
            state_.in_cell = true;
            // A cell without a reference follows directly after the one before it; a reference,
            // read below, overrides that.
            state_.column = state_.next_column;
            // One pass over the cell's attributes: this runs for every cell.
            std::optional<std::string_view> reference;
            std::optional<std::string_view> type;
            std::optional<std::string_view> style;
            for (const xml::Attribute& a : attributes) {
                // Cell attributes have no namespace.
                if (a.namespaced || a.local_name.size() != 1) {
                    continue;
                }
                switch (a.local_name[0]) {
                case 'r':
                    reference = a.value;
                    break;
                case 't':
                    type = a.value;
                    break;
                case 's':
                    style = a.value;
                    break;
                default:
                    break;
                }
            }
            if (reference) {
                const std::optional<std::size_t> column = column_index(*reference);
                if (!column) {
                    // A bad reference ends the reading: guessing a column would put the value
                    // under the wrong heading.
                    throw ReadError("Invalid cell reference '" + std::string(*reference) + "'");
                }
                state_.column = *column;
            }
            // column_index refuses references beyond XFD itself, so this catches cells without a
            // reference that follow column 16383.
            if (state_.column >= MAX_COLUMNS) {
                throw ReadError("Too many columns in row");
            }
            check_column(state_.column);
            // A cell without a type is a number. Inline strings need no entry of their own,
            // because the is element sets has_inline and cell_text looks at that first.
            state_.type = !type || *type == "n" ? CellType::Number
                          : *type == "s"        ? CellType::Shared
                          : *type == "b"        ? CellType::Boolean
                                                : CellType::Other;
            state_.style = style ? style_index(*style) : 0;
            // Emptied at the start of each cell, so a cell without a value cannot show the one
            // before it.
            value_.clear();
            inline_.clear();
            state_.has_inline = false;
        } else if (state_.in_cell) {
            if (name == "v") {
                state_.in_value = true;
            } else if (name == "is") {
                state_.has_inline = true;
            } else if (name == "rPh") {
                ++state_.phonetic_depth;
            } else if (name == "t" && state_.has_inline && state_.phonetic_depth == 0) {
                state_.in_inline_text = true;
            }
        }
    }

    void end(std::string_view name) override {
        if (name == "row" && state_.in_row) {
            state_.in_row = false;
            // After a restart the rows handed over before are read again, not handed over again.
            if (++rows_completed_ > rows_to_skip_) {
                on_row_(std::move(row_));
            }
            recycle_row();
        } else if (name == "c" && state_.in_cell) {
            state_.in_cell = false;
            cell_text(cell_);
            // Empty cells do not lengthen the row: trailing ones are absent, while gaps before a
            // filled cell become empty strings. A row with text only in column C has three
            // entries, so callers must not expect rows of equal length.
            if (!cell_.empty()) {
                while (row_.size() <= state_.column) {
                    row_.push_back(spare_cell());
                }
                // The slot's old buffer comes back as the next cell's.
                row_[state_.column].swap(cell_);
            }
            state_.next_column = state_.column + 1;
        } else if (name == "v") {
            state_.in_value = false;
        } else if (name == "rPh") {
            --state_.phonetic_depth;
        } else if (name == "t") {
            state_.in_inline_text = false;
        }
    }

    void text(std::string_view chars) override {
        if (state_.in_value) {
            value_ += chars;
        } else if (state_.in_inline_text) {
            inline_ += chars;
        }
    }

    void restart() override {
        // The highest count is kept over several restarts, so a second restart that comes earlier
        // in the sheet than the first does not hand rows over twice.
        rows_to_skip_ = std::max(rows_to_skip_, rows_completed_);
        rows_completed_ = 0;
        state_ = State{};
        recycle_row();
    }

private:
    enum class CellType { Number, Shared, Boolean, Other };

    // Where the reading stands; all of it starts afresh on a restart.
    struct State {
        std::size_t rows_seen = 0;
        bool in_row = false;
        bool in_cell = false;
        bool in_value = false;
        bool in_inline_text = false;
        bool has_inline = false;
        int phonetic_depth = 0;
        std::size_t next_column = 0;
        std::size_t column = 0;
        std::size_t style = 0;
        CellType type = CellType::Number;
    };

    // The cell's text into `out` (emptied first).
    void cell_text(std::string& out) const {
        out.clear();
        // Inline text takes precedence over the type. It is unescaped here, once the pieces from
        // text() are joined; shared strings were unescaped when they were loaded.
        if (state_.has_inline) {
            append_unescaped(out, inline_);
            return;
        }
        switch (state_.type) {
        case CellType::Shared: {
            std::size_t index = 0;
            const char* end = value_.data() + value_.size();
            // An empty value needs its own test, since from_chars stops at once and its end
            // pointer would match. An index that cannot be read or lies past the table is an
            // error, because there is no text to show in its place.
            if (value_.empty() || std::from_chars(value_.data(), end, index).ptr != end ||
                index >= info_.shared_strings.size()) {
                throw ReadError("Shared string index '" + value_ + "' is out of range");
            }
            out.assign(info_.shared_strings[index]);
            return;
        }
        case CellType::Boolean:
            if (value_ == "1" || value_ == "true") {
                out.assign("TRUE");
            } else if (value_ == "0" || value_ == "false") {
                out.assign("FALSE");
            } else {
                out.assign(value_);
            }
            return;
        case CellType::Number: {
            // A style index beyond the table counts as no date, which also covers workbooks
            // without a styles part.
            const bool date = state_.style < info_.date_styles.size() && info_.date_styles[state_.style];
            // What spreadsheets store is mostly already the text they show.
            if (!date && shows_as_stored(value_)) {
                out.assign(value_);
                return;
            }
            const std::optional<double> number = stored_number(value_);
            if (!number) {
                out.assign(value_);
                return;
            }
            if (date) {
                // A date cell whose serial lies outside the years 1 to 9999 falls through and is
                // shown as a number.
                if (std::optional<std::string> text = date_text(*number, info_.date1904)) {
                    out.assign(*text);
                    return;
                }
            }
            out.assign(number_text(*number));
            return;
        }
        case CellType::Other:
            // "str" (a formula's string result), "e" (an error value), "d" (ISO date text).
            out.assign(value_);
            return;
        }
    }

    // Hands the row's cells back to the spare pool, emptied but with their
    // buffers, so that a long sheet allocates for its widest row, not per cell.
    void recycle_row() {
        // After on_row_ this finds the cells only if the callback left them in place; a callback
        // that moved the row away took its buffers along.
        for (std::string& cell : row_) {
            cell.clear();
            spare_.push_back(std::move(cell));
        }
        row_.clear();
    }

    // Cells from the pool were emptied by recycle_row, so they can fill gaps in a row as they are.
    std::string spare_cell() {
        if (spare_.empty()) {
            return {};
        }
        std::string cell = std::move(spare_.back());
        spare_.pop_back();
        return cell;
    }

    // Indexes count from zero: with max_rows at 1000, index 999 passes and 1000 is refused. The
    // first argument of LimitError tells rows (true) from columns (false).
    void check_row(std::size_t index) const {
        if (index >= limits_.max_rows) {
            throw LimitError(true, "The sheet has more than " + std::to_string(limits_.max_rows) + " rows");
        }
    }
    void check_column(std::size_t index) const {
        if (index >= limits_.max_columns) {
            throw LimitError(false, "The sheet has more than " + std::to_string(limits_.max_columns) + " columns");
        }
    }

    const WorkbookInfo& info_;
    const RowHandler& on_row_;
    ReadLimits limits_;
    State state_;
    // Counts the rows of the current pass, while rows_to_skip_ remembers how many earlier passes
    // delivered. Both stay outside State because a restart must not lose them.
    std::size_t rows_completed_ = 0;
    std::size_t rows_to_skip_ = 0;
    std::string value_;
    std::string inline_;
    std::string cell_;
    Row row_;
    std::vector<std::string> spare_;
};

// ---- Calendar ----

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm).
long long days_from_civil(long long y, unsigned m, unsigned d) {
    // The year is taken to begin in March, which puts the leap day at its end; January and
    // February belong to the year before.
    y -= m <= 2;
    // An era is 400 years or 146097 days, after which the calendar repeats. C++ division truncates
    // towards zero, so negative years are shifted first to round down.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // The months from March on follow a pattern of 153 days in five months: March starts at day 0,
    // April at 31, May at 61.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 moves the origin from 0000-03-01 to 1970-01-01. For that date itself, era 4 gives
    // 584388 and the day within the era is 135080, together 719468, so the result is 0.
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// The inverse of days_from_civil, with the same eras and the same year beginning in March. Day 0
// gives era 4, year 369 of it and day 306 of that year, which is 1 January 1970.
void civil_from_days(long long z, long long& y, unsigned& m, unsigned& d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out of the day count, so that a division by 365 gives the year of the
    // era.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February were counted with the year before, so the calendar year is one higher.
    y += m <= 2;
}

// Expects milliseconds within one day, 0 to 86399999. A fraction is written with six digits and
// only when there is one: 3661001 gives "01:01:01.001000", 3661000 gives "01:01:01".
std::string time_of_day(long long ms) {
    char buffer[32];
    const long long seconds = ms / 1000;
    const long long rest = ms % 1000;
    std::snprintf(buffer, sizeof buffer, "%02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    std::string out = buffer;
    if (rest != 0) {
        std::snprintf(buffer, sizeof buffer, ".%03lld000", rest);
        out += buffer;
    }
    return out;
}

// Works in two stages that decide the kind of error: a PartError before the sheet part is found
// becomes OpenError, one while reading the sheet becomes ReadError. Exceptions thrown by on_row
// pass through.
void read_workbook(const fs::path& path, const RowHandler& on_row, const ReadLimits& limits, xml::Reader reader) {
    Archive archive(path, reader);
    WorkbookInfo info;
    std::string sheet_part;
    try {
        // The usual place of the workbook, used when the package has no root relationships or they
        // name no document part. Otherwise the first internal officeDocument relationship decides.
        std::string workbook_part = "xl/workbook.xml";
        if (archive.has("_rels/.rels")) {
            for (const Relationship& r : read_relationships(archive, "_rels/.rels")) {
                if (ends_with(r.type, "/officeDocument") && !r.external) {
                    workbook_part = resolve_target("", r.target);
                    break;
                }
            }
        }
        WorkbookHandler workbook;
        archive.parse(workbook_part, workbook);
        info.date1904 = workbook.date1904;
        if (workbook.sheets.empty()) {
            throw PartError("The workbook has no sheets");
        }

        const std::string workbook_dir = directory_of(workbook_part);
        std::map<std::string, std::string> targets;
        std::optional<std::string> shared_strings_part;
        std::optional<std::string> styles_part;
        // Read without asking first: without this part no sheet id can be resolved, so its absence
        // is a failure to open.
        for (const Relationship& r : read_relationships(archive, relationships_part(workbook_part))) {
            if (r.external) {
                continue;
            }
            const std::string target = resolve_target(workbook_dir, r.target);
            targets[r.id] = target;
            if (ends_with(r.type, "/sharedStrings")) {
                shared_strings_part = target;
            } else if (ends_with(r.type, "/styles")) {
                styles_part = target;
            }
        }
        // Falls back to the usual file name when no relationship names the shared strings. With
        // neither, the table stays empty, which suits a workbook of numbers and inline text.
        if (!shared_strings_part && archive.has(workbook_dir + "sharedStrings.xml")) {
            shared_strings_part = workbook_dir + "sharedStrings.xml";
        }
        if (shared_strings_part) {
            SharedStringsHandler strings;
            archive.parse(*shared_strings_part, strings);
            info.shared_strings = std::move(strings.strings);
        }
        // Styles are optional: without them no number is taken for a date. A shared strings part
        // named by a relationship is parsed unconditionally instead, because cells would point
        // into a missing table.
        if (styles_part && archive.has(*styles_part)) {
            StylesHandler styles;
            archive.parse(*styles_part, styles);
            info.date_styles = styles.date_styles();
        }

        std::size_t active = workbook.active_tab.value_or(0);
        // An active tab past the end of the list falls back to the first sheet, which exists
        // because an empty list was refused above.
        if (active >= workbook.sheets.size()) {
            active = 0;
        }
        const auto target = targets.find(workbook.sheets[active].relationship_id);
        if (target == targets.end()) {
            throw PartError("Sheet '" + workbook.sheets[active].name + "' has no part in the archive");
        }
        sheet_part = target->second;
        // Tested here so that a missing sheet part is still a failure to open; inside the parse
        // below it would become a ReadError.
        if (!archive.has(sheet_part)) {
            throw PartError("There is no item named '" + sheet_part + "' in the archive");
        }
    } catch (const PartError& e) {
        throw OpenError(e.what());
    }

    SheetHandler sheet(info, on_row, limits);
    try {
        archive.parse(sheet_part, sheet);
    } catch (const PartError& e) {
        throw ReadError(e.what());
    }
}

} // namespace

// Rows go to on_row while the sheet is being read, so an error further down is thrown after
// earlier rows were delivered. A caller that needs all or nothing has to hold them back itself.
void read_active_sheet(const fs::path& path, const RowHandler& on_row, const ReadLimits& limits) {
    read_workbook(path, on_row, limits, xml::Reader::Auto);
}

// Holds the whole sheet in memory and returns it only when it was read to the end; on an error the
// rows gathered so far are dropped. The sizes allowed are the defaults of ReadLimits.
std::vector<Row> read_active_sheet(const fs::path& path) {
    std::vector<Row> rows;
    read_workbook(path, [&rows](Row&& row) { rows.push_back(std::move(row)); }, ReadLimits{}, xml::Reader::Auto);
    return rows;
}

// The same reading with the XML reader chosen by the caller instead of Auto.
void detail::read_active_sheet(const fs::path& path, const RowHandler& on_row, const ReadLimits& limits,
                               xml::Reader reader) {
    read_workbook(path, on_row, limits, reader);
}

std::string number_text(double value) {
    if (!std::isfinite(value)) {
        return std::isnan(value) ? "nan" : (value > 0 ? "inf" : "-inf");
    }
    // Large enough for the longest plain form: the largest double has 309 digits before the point.
    std::array<char, 400> buffer{};
    char* const first = buffer.data();
    char* const last = buffer.data() + buffer.size();
    // Fifteen significant digits is what a spreadsheet shows of a stored double.
    auto result = std::to_chars(first, last, value, std::chars_format::general, 15);
    double rounded = value;
    // Reading the fifteen digits back drops the noise of binary arithmetic: 0.30000000000000004 is
    // written as "0.3" and becomes the double nearest to 0.3, whose shortest form is "0.3" again.
    std::from_chars(first, result.ptr, rounded);
    // Also turns negative zero into "0" instead of "-0".
    if (rounded == 0.0) {
        return "0";
    }
    if (std::floor(rounded) == rounded) {
        // Whole numbers are written out in full, without an exponent: 1e21 becomes a 1 with 21
        // zeros, so long article numbers keep their digits.
        result = std::to_chars(first, last, rounded, std::chars_format::fixed);
    } else {
        result = std::to_chars(first, last, rounded);
    }
    return std::string(first, result.ptr);
}

// Converts a serial, counted in days with the time as the fraction, to "YYYY-MM-DD HH:MM:SS". In
// the 1900 system 45658.5 gives "2025-01-01 12:00:00".
std::optional<std::string> date_text(double serial, bool date1904) {
    // Beyond about ±3 million days no year between 1 and 9999 remains.
    if (!std::isfinite(serial) || std::fabs(serial) > 4.0e6) {
        return std::nullopt;
    }
    // Rounding down keeps the time of day non-negative for negative serials as well: -0.25 is day
    // -1 with a fraction of 0.75.
    const double day = std::floor(serial);
    long long ms = std::llround((serial - day) * MS_PER_DAY);
    // A serial from 0 up to 1 is a time without a date: 0.5 gives "12:00:00". One so close to 1
    // that its milliseconds round up to a full day goes on below as a date.
    if (serial >= 0.0 && serial < 1.0 && ms < static_cast<long long>(MS_PER_DAY)) {
        return time_of_day(ms);
    }
    long long days = static_cast<long long>(day);
    // The 1900 system counts a 29 February 1900 that never was; serials
    // before it are one day off from the epoch 1899-12-30.
    if (!date1904 && serial > 0.0 && serial < 60.0) {
        // Serial 1 becomes day 2 after the epoch, 1900-01-01, and serial 59 becomes 1900-02-28.
        // Serial 61 needs no shift and gives 1900-03-01.
        days += 1;
    }
    const long long epoch = date1904 ? days_from_civil(1904, 1, 1) : days_from_civil(1899, 12, 30);
    // The fraction can round up to a full 86400000 ms; that day is carried over here and the
    // remainder below is midnight, so no "24:00:00" appears.
    days += epoch + ms / static_cast<long long>(MS_PER_DAY);
    ms %= static_cast<long long>(MS_PER_DAY);
    long long year = 0;
    unsigned month = 0;
    unsigned dom = 0;
    civil_from_days(days, year, month, dom);
    if (year < 1 || year > 9999) {
        return std::nullopt;
    }
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02u ", year, month, dom);
    return std::string(buffer) + time_of_day(ms);
}

// Looks for a date or time letter outside quoted text, escapes and brackets: "yyyy-mm-dd" is a
// date, "0.00" and "General" are not.
bool is_date_format(std::string_view code) {
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        switch (c) {
        case ';':
            // Only the first section (positive numbers) decides.
            return false;
        case '"': {
            // Quoted text is shown literally, so its letters do not count, as in 0 "days". An
            // unclosed quote leaves nothing more to judge.
            const std::size_t close = code.find('"', i + 1);
            if (close == std::string_view::npos) {
                return false;
            }
            i = close;
            break;
        }
        case '\\':
        case '_':
        case '*':
            ++i; // an escaped, padding or fill character
            break;
        case '[': {
            const std::size_t close = code.find(']', i + 1);
            if (close == std::string_view::npos) {
                return false;
            }
            // [h], [mm], [ss]: elapsed time; anything else is a colour, a
            // condition or a locale.
            const std::string_view inside = code.substr(i + 1, close - i - 1);
            if (!inside.empty()) {
                const char unit = static_cast<char>(std::tolower(static_cast<unsigned char>(inside.front())));
                bool elapsed = unit == 'h' || unit == 'm' || unit == 's';
                for (char k : inside) {
                    // Every character must repeat the unit. "[Magenta]" starts with m but fails at
                    // its second letter, and so does not turn a number format into a date.
                    elapsed = elapsed && std::tolower(static_cast<unsigned char>(k)) == unit;
                }
                if (elapsed) {
                    return true;
                }
            }
            i = close;
            break;
        }
        default:
            switch (std::tolower(static_cast<unsigned char>(c))) {
            case 'd':
            case 'm':
            case 'y':
            case 'h':
            case 's':
                return true;
            default:
                break;
            }
        }
    }
    return false;
}

// Reads the leading letters of a reference as a zero-based column and ignores what follows: "AB12"
// gives 1 * 26 + 2 = 28, so index 27. Small letters count like capitals.
std::optional<std::size_t> column_index(std::string_view reference) {
    std::size_t column = 0;
    std::size_t letters = 0;
    for (char c : reference) {
        char upper = c;
        if (c >= 'a' && c <= 'z') {
            upper = static_cast<char>(c - 'a' + 'A');
        }
        if (upper < 'A' || upper > 'Z') {
            break;
        }
        column = column * 26 + static_cast<std::size_t>(upper - 'A' + 1);
        // Checked at every letter, so a long run of letters cannot overflow the sum. XFD is 24 *
        // 676 + 6 * 26 + 4 = 16384 and still passes; XFE does not.
        if (++letters > 3 || column > MAX_COLUMNS) {
            return std::nullopt;
        }
    }
    // A reference without letters, such as "12" or an empty one, names no column.
    if (letters == 0) {
        return std::nullopt;
    }
    return column - 1;
}

} // namespace tallyrook::core::xlsx
