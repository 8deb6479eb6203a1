/*
 * Parses XML from a byte source and reports start tags, end tags and text to a handler. Unless
 * told otherwise, a hand-written scanner goes first and gives up on anything outside a plain
 * subset; parse() then restarts the handler, opens the source again and reads everything through
 * expat. The scanner buffers its input and reports a token only once it is whole, rescanning it
 * from its start after each read it needs. Both routes report local names, flag namespaced
 * attributes and omit namespace declarations. Views passed to a handler point into reused buffers,
 * so it must copy what it keeps.
 */
#include "documents/xml_reader.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <utility>
#include <vector>

#include <expat.h>

namespace tallyrook::core::xml {

namespace {

constexpr std::size_t CHUNK_SIZE = 64 * 1024;

// ---- Expat ----

// Expat joins a namespace URI and a local name with this; URIs hold no spaces.
constexpr char NS_SEPARATOR = ' ';

// Lets the unique_ptr in parse_with_expat free the parser on every way out, a throwing source or
// handler included.
struct ParserFree {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

// Expat is C: an exception must not cross it. A callback that fails parks its
// exception and stops the parser; the exception is raised again afterwards.
struct ExpatContext {
    // Borrowed from the unique_ptr in parse_with_expat; the callbacks need it to stop the parser
    // after a failure.
    XML_Parser parser;
    Handler* handler;
    std::exception_ptr error;
    // Refilled for each start tag and kept here so that its storage is reused.
    std::vector<Attribute> attributes;
};

// With a namespace expat's name is "URI local", without one it holds no space and is returned
// whole. The view points into expat's string, so it must not outlive the callback.
std::string_view local_part(const XML_Char* name) {
    const char* separator = std::strrchr(name, NS_SEPARATOR);
    return separator ? std::string_view(separator + 1) : std::string_view(name);
}

void XMLCALL on_start(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto* context = static_cast<ExpatContext*>(data);
    try {
        context->attributes.clear();
        // Expat passes names and values in turn, ended by a null pointer, hence the step of two. A
        // name without a separator has no namespace, since a default namespace does not apply to
        // attributes.
        for (const XML_Char** a = attributes; *a != nullptr; a += 2) {
            const bool namespaced = std::strchr(a[0], NS_SEPARATOR) != nullptr;
            context->attributes.push_back({local_part(a[0]), a[1], namespaced});
        }
        context->handler->start(local_part(name), context->attributes);
    } catch (...) {
        // The parked exception is what tells this stop from a syntax error later: XML_Parse
        // reports both as XML_STATUS_ERROR.
        context->error = std::current_exception();
        XML_StopParser(context->parser, XML_FALSE);
    }
}

void XMLCALL on_end(void* data, const XML_Char* name) {
    auto* context = static_cast<ExpatContext*>(data);
    try {
        context->handler->end(local_part(name));
    } catch (...) {
        context->error = std::current_exception();
        XML_StopParser(context->parser, XML_FALSE);
    }
}

// Expat may split one run of text over several calls and does not end it with a null, so the
// length counts and a handler has to join the pieces.
void XMLCALL on_text(void* data, const XML_Char* text, int length) {
    auto* context = static_cast<ExpatContext*>(data);
    try {
        context->handler->text(std::string_view(text, static_cast<std::size_t>(length)));
    } catch (...) {
        context->error = std::current_exception();
        XML_StopParser(context->parser, XML_FALSE);
    }
}

void parse_with_expat(Source& source, Handler& handler) {
    std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreateNS(nullptr, NS_SEPARATOR));
    if (!parser) {
        throw SyntaxError("out of memory");
    }
    ExpatContext context{parser.get(), &handler, nullptr, {}};
    XML_SetUserData(parser.get(), &context);
    XML_SetElementHandler(parser.get(), on_start, on_end);
    XML_SetCharacterDataHandler(parser.get(), on_text);

    std::string buffer(CHUNK_SIZE, '\0');
    bool done = false;
    while (!done) {
        const std::size_t n = source.read(buffer.data(), buffer.size());
        // A read of nothing marks the end and still goes to expat as the final call: only then can
        // it report an element left open or a document without a root.
        done = n == 0;
        if (XML_Parse(parser.get(), buffer.data(), static_cast<int>(n), done ? XML_TRUE : XML_FALSE) ==
            XML_STATUS_ERROR) {
            // Checked before the syntax error: a stop by a callback ends here too, and expat's own
            // message would then speak only of an aborted parse.
            if (context.error) {
                std::rethrow_exception(context.error);
            }
            throw SyntaxError(std::string(XML_ErrorString(XML_GetErrorCode(parser.get()))) + ": line " +
                              std::to_string(XML_GetCurrentLineNumber(parser.get())) + ", column " +
                              std::to_string(XML_GetCurrentColumnNumber(parser.get())));
        }
    }
}

// ---- The scanner ----

// A token longer than this (no cell holds a thousandth of it) is left to expat,
// which streams it rather than holding it whole.
constexpr std::size_t MAX_TOKEN = 1024 * 1024;

// A declaration that binds either of these URIs makes attributes() give up, as special rules apply
// to them.
const std::string_view XML_NAMESPACE = "http://www.w3.org/XML/1998/namespace";
const std::string_view XMLNS_NAMESPACE = "http://www.w3.org/2000/xmlns/";

// ASCII only, and without the colon, which name() handles itself. Names with other letters are
// legal XML, but the scanner gives up on them.
bool is_name_start(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool is_name_char(unsigned char c) {
    return is_name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// White space as XML has it, without the carriage return: a CR is turned
// into a line feed by a parser, which the scanner leaves to expat.
bool is_space(unsigned char c) {
    return c == ' ' || c == '\n' || c == '\t';
}

// The length of the UTF-8 sequence at p, of at most `available` bytes: 0 when
// it is not a character XML allows (ill-formed, a surrogate, U+FFFE, U+FFFF),
// -1 when the bytes end inside it.
int utf8_length(const unsigned char* p, std::size_t available) {
    // Needs at least one byte, of 0x80 or above: callers step over ASCII themselves, and it would
    // give 0 here.
    const unsigned char b0 = p[0];
    const auto continuation = [&](std::size_t i) { return (p[i] & 0xC0) == 0x80; };
    int length = 0;
    // The second byte's range depends on the first. E0 needs A0 or more and F0 needs 90 or more,
    // or a shorter form would exist; ED stops at 9F to keep surrogates out, and F4 at 8F to end at
    // U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        low = b0 == 0xE0 ? 0xA0 : 0x80;
        high = b0 == 0xED ? 0x9F : 0xBF;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        low = b0 == 0xF0 ? 0x90 : 0x80;
        high = b0 == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The bytes at hand are judged as far as they go: C3 alone gives -1, C3 A9 gives 2, and E0 80
    // gives 0 at once, since no further byte could complete it.
    if (available < 2) {
        return -1;
    }
    if (p[1] < low || p[1] > high) {
        return 0;
    }
    for (std::size_t i = 2; i < static_cast<std::size_t>(length); ++i) {
        if (available <= i) {
            return -1;
        }
        if (!continuation(i)) {
            return 0;
        }
    }
    // U+FFFE and U+FFFF are EF BF BE and EF BF BF. The loop above has already made sure that p[2]
    // is there.
    if (b0 == 0xEF && p[1] == 0xBF && (p[2] == 0xBE || p[2] == 0xBF)) {
        return 0;
    }
    return length;
}

// Judges characters written as numeric references. A carriage return passes here although the
// scanner gives up on a raw one, because line-end conversion does not touch a reference.
bool is_xml_char(unsigned long c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// U+20AC takes the three-byte case: E2 from its top four bits, 82 from the middle six, AC from the
// last six. The caller has put c through is_xml_char, so it is no surrogate and at most U+10FFFF.
void append_utf8(std::string& out, unsigned long c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Resolves the references in text whose checks have passed: the five
// predefined entities and character references. False for anything else (an
// entity of a document type, a reference to a character XML forbids).
bool resolve_references(std::string_view text, std::string& out) {
    // The text must not be a view into out, which is emptied first. After a false return out holds
    // only part of the result, and the callers give up without using it.
    out.clear();
    // Resolving never lengthens the text: the shortest reference takes four bytes and the longest
    // character four, so one reservation is enough.
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t amp = text.find('&', i);
        if (amp == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, amp - i));
        const std::size_t semicolon = text.find(';', amp);
        // The longest form accepted below, # and x with eight digits, puts the semicolon 11 bytes
        // after the ampersand, so the bound of 12 refuses nothing that could pass.
        if (semicolon == std::string_view::npos || semicolon - amp > 12) {
            return false;
        }
        const std::string_view name = text.substr(amp + 1, semicolon - amp - 1);
        if (name == "amp") {
            out.push_back('&');
        } else if (name == "lt") {
            out.push_back('<');
        } else if (name == "gt") {
            out.push_back('>');
        } else if (name == "quot") {
            out.push_back('"');
        } else if (name == "apos") {
            out.push_back('\'');
        } else if (name.size() >= 2 && name[0] == '#') {
            const bool hex = name[1] == 'x';
            const std::string_view digits = name.substr(hex ? 2 : 1);
            // Eight hex digits make at most 0xFFFFFFFF, so code cannot overflow even where
            // unsigned long has 32 bits. Longer runs, such as many leading zeros, are left to
            // expat.
            if (digits.empty() || digits.size() > 8) {
                return false;
            }
            unsigned long code = 0;
            for (const char d : digits) {
                unsigned value = 0;
                if (d >= '0' && d <= '9') {
                    value = static_cast<unsigned>(d - '0');
                } else if (hex && d >= 'a' && d <= 'f') {
                    value = static_cast<unsigned>(d - 'a' + 10);
                } else if (hex && d >= 'A' && d <= 'F') {
                    value = static_cast<unsigned>(d - 'A' + 10);
                } else {
                    return false;
                }
                code = code * (hex ? 16 : 10) + value;
            }
            if (!is_xml_char(code)) {
                return false;
            }
            append_utf8(out, code);
        } else {
            return false;
        }
        i = semicolon + 1;
    }
    return true;
}

// Reads the XML that spreadsheet programs write: elements, attributes,
// character data, the five entities and character references, namespace
// prefixes, an XML declaration naming UTF-8. It proves each token
// well-formed before reporting it, the way expat would, and gives up on
// anything else, leaving it to expat.
class Scanner {
public:
    Scanner(Source& source, Handler& handler) : source_(source), handler_(handler) {}

    // True when the whole document was read; false when the scanner gave up.
    bool run() {
        if (!prolog()) {
            return false;
        }
        while (true) {
            if (pos_ == buffer_.size()) {
                if (!read_more()) {
                    // The buffer is used up and the source has ended, so the document is whole
                    // only if its root was closed. An empty document returns false here, and expat
                    // gets to report the error.
                    return root_closed_;
                }
                continue;
            }
            const Step step = buffer_[pos_] == '<' ? markup() : characters();
            if (step == Step::GiveUp) {
                return false;
            }
            // After More, pos_ still stands at the token's start and nothing has been reported, so
            // the next turn scans the same token with more bytes behind it. A failed read means
            // the document ended inside the token or the token is too long.
            if (step == Step::More && !read_more()) {
                return false;
            }
        }
    }

private:
    // From a token method, Done means pos_ has moved past what was read. From name() and spaces(),
    // Done promises that a byte can be read at i. GiveUp is final: the scanner does not go on
    // after it.
    enum class Step { Done, More, GiveUp };

    // Offsets into buffer_, each end one past the last byte, quotes left out. For the tag <c
    // r="A1"> at offset 0 the name is 3 to 4 and the value 6 to 8.
    struct RawAttribute {
        std::size_t name_begin;
        std::size_t name_end;
        std::size_t colon; // position of the prefix's colon, or npos
        std::size_t value_begin;
        std::size_t value_end;
        bool references;
    };

    std::size_t available() const { return buffer_.size() - pos_; }

    // Keeps the unread bytes and appends the next piece. False at the end of
    // the document, or when a single token would grow beyond MAX_TOKEN.
    bool read_more() {
        // The length is checked before the read, so the buffer can grow to MAX_TOKEN plus one
        // chunk.
        if (eof_ || available() > MAX_TOKEN) {
            return false;
        }
        // This moves the buffer's contents and voids every offset and view into it. Token methods
        // therefore return More and start over from pos_ instead of reading on midway.
        buffer_.erase(0, pos_);
        pos_ = 0;
        const std::size_t kept = buffer_.size();
        buffer_.resize(kept + CHUNK_SIZE);
        const std::size_t n = source_.read(buffer_.data() + kept, CHUNK_SIZE);
        buffer_.resize(kept + n);
        // Only a read of 0 bytes is the end, a short one is not. The call that meets the end still
        // returns true; the next one returns false.
        eof_ = n == 0;
        return true;
    }

    const unsigned char* at(std::size_t i) const { return reinterpret_cast<const unsigned char*>(buffer_.data()) + i; }

    // A byte-order mark and an XML declaration that says UTF-8 (or nothing).
    bool prolog() {
        // A source may hand over a few bytes at a time, and comparing too early would miss a mark
        // or declaration split between reads. A document under 64 bytes leaves the loop through
        // eof_.
        while (available() < 64 && !eof_) {
            read_more();
        }
        if (buffer_.compare(pos_, 3, "\xEF\xBB\xBF") == 0) {
            pos_ += 3;
        }
        if (buffer_.compare(pos_, 5, "<?xml") != 0) {
            return true;
        }
        std::size_t close = buffer_.find("?>", pos_);
        while (close == std::string::npos) {
            if (available() > 1024 || !read_more()) {
                return false;
            }
            // The read has moved the declaration to the front and set pos_ to 0, so the search
            // starts over. More than 1024 unread bytes without a close count as no declaration the
            // scanner takes.
            close = buffer_.find("?>", pos_);
        }
        if (!declaration(std::string_view(buffer_).substr(pos_ + 5, close - pos_ - 5))) {
            return false;
        }
        pos_ = close + 2;
        return true;
    }

    // The pseudo-attributes of the declaration: version 1.0, then optionally
    // encoding UTF-8, then optionally standalone yes or no.
    static bool declaration(std::string_view text) {
        // next_name only moves forward through this list, which enforces the order and refuses
        // repeats. After version, standalone steps over encoding and is accepted; an encoding
        // after standalone finds next_name at 3 and fails.
        const char* const names[] = {"version", "encoding", "standalone"};
        std::size_t i = 0;
        std::size_t next_name = 0;
        bool any = false;
        while (true) {
            const std::size_t before = i;
            while (i < text.size() && is_space(static_cast<unsigned char>(text[i]))) {
                ++i;
            }
            if (i == text.size()) {
                return any;
            }
            // No white space before the name. This also turns down an instruction whose name
            // merely begins with xml, such as xml-stylesheet, because a hyphen follows the five
            // bytes that were matched.
            if (i == before) {
                return false;
            }
            std::size_t name_end = i;
            while (name_end < text.size() && is_name_start(static_cast<unsigned char>(text[name_end]))) {
                ++name_end;
            }
            const std::string_view name = text.substr(i, name_end - i);
            while (next_name < 3 && name != names[next_name]) {
                ++next_name;
            }
            // The second condition demands version first: a declaration that opens with encoding
            // has moved next_name to 1 while nothing was read yet.
            if (next_name == 3 || (!any && next_name != 0)) {
                return false;
            }
            i = name_end;
            while (i < text.size() && is_space(static_cast<unsigned char>(text[i]))) {
                ++i;
            }
            if (i == text.size() || text[i] != '=') {
                return false;
            }
            ++i;
            while (i < text.size() && is_space(static_cast<unsigned char>(text[i]))) {
                ++i;
            }
            if (i == text.size() || (text[i] != '"' && text[i] != '\'')) {
                return false;
            }
            const std::size_t close = text.find(text[i], i + 1);
            if (close == std::string_view::npos) {
                return false;
            }
            std::string value(text.substr(i + 1, close - i - 1));
            if (next_name == 1) {
                // Encoding names ignore case, so utf-8 is accepted too. Only ASCII letters are
                // changed, without regard to the locale.
                std::transform(value.begin(), value.end(), value.begin(),
                               [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
            }
            const bool known = next_name == 0   ? value == "1.0"
                               : next_name == 1 ? value == "UTF-8"
                                                : value == "yes" || value == "no";
            if (!known) {
                return false;
            }
            ++next_name;
            any = true;
            i = close + 1;
        }
    }

    // A qualified name at `i`: ASCII letters, digits and . - _, one colon at
    // most, between two non-empty parts.
    Step name(std::size_t& i, std::size_t& colon) const {
        // On Done, i is the first byte after the name and colon the colon's position or npos. In
        // <x:c> at offset 0 the name begins at 1, colon becomes 2 and i ends at 4.
        colon = std::string::npos;
        if (i == buffer_.size()) {
            return Step::More;
        }
        if (!is_name_start(*at(i))) {
            return Step::GiveUp;
        }
        ++i;
        while (true) {
            if (i == buffer_.size()) {
                // The name may go on in the next piece, so the end of the buffer does not end it.
                return Step::More;
            }
            const unsigned char c = *at(i);
            if (c == ':') {
                if (colon != std::string::npos) {
                    return Step::GiveUp;
                }
                if (i + 1 == buffer_.size()) {
                    return Step::More;
                }
                if (!is_name_start(*at(i + 1))) {
                    return Step::GiveUp;
                }
                colon = i;
            } else if (!is_name_char(c)) {
                // A byte beyond ASCII may be a letter that XML allows in the name, so the name
                // must not be cut off before it.
                return c >= 0x80 ? Step::GiveUp : Step::Done;
            }
            ++i;
        }
    }

    // Skips white space; `skipped` says whether there was any.
    Step spaces(std::size_t& i, bool& skipped) const {
        const std::size_t start = i;
        while (i < buffer_.size() && is_space(*at(i))) {
            ++i;
        }
        skipped = i > start;
        // Asks for more even when some space was skipped, because the callers look at the byte at
        // i next.
        if (i == buffer_.size()) {
            return Step::More;
        }
        return *at(i) == '\r' ? Step::GiveUp : Step::Done;
    }

    Step markup() {
        if (available() < 2) {
            return Step::More;
        }
        const char next = buffer_[pos_ + 1];
        if (next == '/') {
            return end_tag();
        }
        // Comments, CDATA sections, processing instructions, a document type
        // declaration: none of them in what spreadsheets write.
        if (next == '!' || next == '?') {
            return Step::GiveUp;
        }
        return start_tag();
    }

    Step start_tag() {
        if (root_closed_) {
            return Step::GiveUp;
        }
        std::size_t i = pos_ + 1;
        std::size_t colon = 0;
        const std::size_t name_begin = i;
        if (const Step step = name(i, colon); step != Step::Done) {
            return step;
        }
        const std::size_t name_end = i;
        const std::size_t name_colon = colon;
        // A tag scanned again after More must start its list afresh, or the attributes of the
        // first try would count as duplicates.
        raw_.clear();
        bool empty = false;
        while (true) {
            bool skipped = false;
            if (const Step step = spaces(i, skipped); step != Step::Done) {
                return step;
            }
            const unsigned char c = *at(i);
            if (c == '>') {
                ++i;
                break;
            }
            if (c == '/') {
                if (i + 1 == buffer_.size()) {
                    return Step::More;
                }
                if (buffer_[i + 1] != '>') {
                    return Step::GiveUp;
                }
                i += 2;
                empty = true;
                break;
            }
            // Attributes need white space between them: a="1"b="2" stops here at the b.
            if (!skipped) {
                return Step::GiveUp;
            }
            RawAttribute attribute{};
            attribute.name_begin = i;
            if (const Step step = name(i, attribute.colon); step != Step::Done) {
                return step;
            }
            attribute.name_end = i;
            if (const Step step = spaces(i, skipped); step != Step::Done) {
                return step;
            }
            if (*at(i) != '=') {
                return Step::GiveUp;
            }
            ++i;
            if (const Step step = spaces(i, skipped); step != Step::Done) {
                return step;
            }
            const unsigned char quote = *at(i);
            if (quote != '"' && quote != '\'') {
                return Step::GiveUp;
            }
            ++i;
            attribute.value_begin = i;
            while (true) {
                if (i == buffer_.size()) {
                    return Step::More;
                }
                const unsigned char v = *at(i);
                if (v == quote) {
                    break;
                }
                if (v < 0x80) {
                    // Tabs and line breaks in a value become spaces in a
                    // parser; the scanner leaves that to expat.
                    if (v < 0x20 || v == '<') {
                        return Step::GiveUp;
                    }
                    // References are only noted here; attributes() resolves them once the tag is
                    // whole.
                    attribute.references = attribute.references || v == '&';
                    ++i;
                    continue;
                }
                const int length = utf8_length(at(i), buffer_.size() - i);
                if (length < 0) {
                    return Step::More;
                }
                if (length == 0) {
                    return Step::GiveUp;
                }
                i += static_cast<std::size_t>(length);
            }
            attribute.value_end = i;
            ++i;
            raw_.push_back(attribute);
        }
        // The whole tag is in the buffer: check it as a namespace-aware
        // parser would before anything is reported.
        if (!attributes(name_begin, name_colon)) {
            return Step::GiveUp;
        }
        const std::string_view qualified(buffer_.data() + name_begin, name_end - name_begin);
        const std::string_view local =
            name_colon == std::string::npos ? qualified : qualified.substr(name_colon - name_begin + 1);
        // Moving pos_ leaves the buffer's bytes in place, so the names and values stay readable
        // during the handler's calls below.
        pos_ = i;
        if (empty) {
            handler_.start(local, attributes_);
            handler_.end(local);
            // An empty element never enters open_, so its depth is one more than the size, the
            // number attributes() gave its declarations.
            pop_bindings(open_.size() + 1);
            if (open_.empty()) {
                root_closed_ = true;
            }
            return Step::Done;
        }
        // names_ works as a stack: worksheet followed by row gives "worksheetrow", with 0 and 9 in
        // open_.
        open_.push_back(names_.size());
        names_.append(qualified);
        handler_.start(local, attributes_);
        return Step::Done;
    }

    // Namespace declarations, duplicate names, prefixes: builds attributes_
    // for the handler. False where expat could refuse the tag.
    bool attributes(std::size_t element_begin, std::size_t element_colon) {
        const std::size_t depth = open_.size() + 1;
        const auto qualified = [&](const RawAttribute& a) {
            return std::string_view(buffer_.data() + a.name_begin, a.name_end - a.name_begin);
        };
        const auto prefix = [&](const RawAttribute& a) {
            return std::string_view(buffer_.data() + a.name_begin, a.colon - a.name_begin);
        };
        for (std::size_t a = 0; a < raw_.size(); ++a) {
            for (std::size_t b = a + 1; b < raw_.size(); ++b) {
                if (qualified(raw_[a]) == qualified(raw_[b])) {
                    return false;
                }
            }
        }
        values_.clear();
        spans_.clear();
        for (const RawAttribute& a : raw_) {
            const std::string_view value(buffer_.data() + a.value_begin, a.value_end - a.value_begin);
            if (!a.references) {
                // Each attribute gets an entry, so that raw_ and spans_ share an index. Offsets
                // are stored because values_ may move while it grows; value_of makes views only
                // after the last append.
                spans_.emplace_back(std::string::npos, 0);
                continue;
            }
            if (!resolve_references(value, scratch_)) {
                return false;
            }
            spans_.emplace_back(values_.size(), scratch_.size());
            values_ += scratch_;
        }
        const auto value_of = [&](std::size_t index) {
            const RawAttribute& a = raw_[index];
            if (spans_[index].first == std::string::npos) {
                return std::string_view(buffer_.data() + a.value_begin, a.value_end - a.value_begin);
            }
            return std::string_view(values_).substr(spans_[index].first, spans_[index].second);
        };
        // Declarations first: they hold for the whole tag.
        for (std::size_t index = 0; index < raw_.size(); ++index) {
            const RawAttribute& a = raw_[index];
            const bool default_declaration = a.colon == std::string::npos && qualified(a) == "xmlns";
            const bool prefix_declaration = a.colon != std::string::npos && prefix(a) == "xmlns";
            if (!default_declaration && !prefix_declaration) {
                continue;
            }
            // Tested with its references resolved, since a space may be written as one.
            const std::string_view uri = value_of(index);
            // Expat joins URI and local name with a space, so it refuses a
            // URI that holds one.
            if (uri == XML_NAMESPACE || uri == XMLNS_NAMESPACE || uri.find(' ') != std::string_view::npos) {
                return false;
            }
            if (prefix_declaration) {
                const std::string_view declared(buffer_.data() + a.colon + 1, a.name_end - a.colon - 1);
                if (uri.empty() || declared == "xml" || declared == "xmlns") {
                    return false;
                }
                // The URI is not kept, as the handler learns only that a name has a namespace, not
                // which. Default declarations need no entry because names without a prefix are not
                // looked up.
                bindings_.push_back({std::string(declared), depth});
            }
        }
        // Comes after the declarations because an element may use a prefix that its own tag
        // declares.
        if (element_colon != std::string::npos &&
            !bound(std::string_view(buffer_.data() + element_begin, element_colon - element_begin))) {
            return false;
        }
        attributes_.clear();
        for (std::size_t index = 0; index < raw_.size(); ++index) {
            const RawAttribute& a = raw_[index];
            if (a.colon == std::string::npos) {
                if (qualified(a) != "xmlns") {
                    attributes_.push_back({qualified(a), value_of(index), false});
                }
                continue;
            }
            const std::string_view p = prefix(a);
            if (p == "xmlns") {
                continue;
            }
            // The prefix xml is bound without any declaration, as in xml:space, so attributes skip
            // the lookup. On an element name bound() refuses it, and the scanner gives up.
            if (p != "xml" && !bound(p)) {
                return false;
            }
            const std::string_view local(buffer_.data() + a.colon + 1, a.name_end - a.colon - 1);
            // Two prefixes may name one namespace, which makes the two
            // attributes one: not worth resolving here.
            for (const Attribute& other : attributes_) {
                if (other.namespaced && other.local_name == local) {
                    return false;
                }
            }
            attributes_.push_back({local, value_of(index), true});
        }
        return true;
    }

    bool bound(std::string_view p) const {
        if (p == "xml" || p == "xmlns") {
            return false;
        }
        // A prefix declared again further in adds a second entry, so the outer one is still found
        // after the inner element closes.
        return std::any_of(bindings_.rbegin(), bindings_.rend(),
                           [&](const std::pair<std::string, std::size_t>& b) { return b.first == p; });
    }

    void pop_bindings(std::size_t depth) {
        // Depths never fall from front to back, so stopping at the first smaller one removes
        // exactly the closing element's declarations.
        while (!bindings_.empty() && bindings_.back().second >= depth) {
            bindings_.pop_back();
        }
    }

    Step end_tag() {
        std::size_t i = pos_ + 2;
        std::size_t colon = 0;
        const std::size_t name_begin = i;
        if (const Step step = name(i, colon); step != Step::Done) {
            return step;
        }
        const std::string_view qualified(buffer_.data() + name_begin, i - name_begin);
        bool skipped = false;
        if (const Step step = spaces(i, skipped); step != Step::Done) {
            return step;
        }
        // The qualified name, prefix included, must match the innermost open element. The test for
        // an empty open_ has to come before back().
        if (*at(i) != '>' || open_.empty() || std::string_view(names_).substr(open_.back()) != qualified) {
            return Step::GiveUp;
        }
        pos_ = i + 1;
        const std::string_view local =
            colon == std::string::npos ? qualified : qualified.substr(colon - name_begin + 1);
        handler_.end(local);
        // The element is still in open_, so its depth is the size itself, where start_tag counts
        // one more. This must run before open_ shrinks.
        pop_bindings(open_.size());
        names_.resize(open_.back());
        open_.pop_back();
        if (open_.empty()) {
            root_closed_ = true;
        }
        return Step::Done;
    }

    Step characters() {
        if (open_.empty()) {
            // Outside the root element only white space may stand.
            while (pos_ < buffer_.size() && is_space(*at(pos_))) {
                ++pos_;
            }
            return pos_ < buffer_.size() && buffer_[pos_] != '<' ? Step::GiveUp : Step::Done;
        }
        // Text waits until the tag that ends it is in the buffer, so a run reaches the handler in
        // one call. Text still open at the end of the document cannot be well-formed.
        const void* found = std::memchr(buffer_.data() + pos_, '<', available());
        if (found == nullptr) {
            return eof_ ? Step::GiveUp : Step::More;
        }
        const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(found) - buffer_.data());
        bool references = false;
        for (std::size_t i = pos_; i < end;) {
            const unsigned char c = *at(i);
            if (c < 0x80) {
                if (c < 0x20 && c != '\t' && c != '\n') {
                    return Step::GiveUp;
                }
                if (c == '&') {
                    references = true;
                } else if (c == ']' && i + 2 < end && buffer_[i + 1] == ']' && buffer_[i + 2] == '>') {
                    // XML does not allow ]]> in character data.
                    return Step::GiveUp;
                }
                ++i;
                continue;
            }
            const int length = utf8_length(at(i), end - i);
            // Unlike in a tag, -1 is final here: the text ends at a <, so a character cut off
            // there is ill-formed.
            if (length <= 0) {
                return Step::GiveUp;
            }
            i += static_cast<std::size_t>(length);
        }
        const std::string_view text(buffer_.data() + pos_, end - pos_);
        if (references) {
            if (!resolve_references(text, scratch_)) {
                return Step::GiveUp;
            }
            pos_ = end;
            handler_.text(scratch_);
        } else {
            pos_ = end;
            handler_.text(text);
        }
        return Step::Done;
    }

    Source& source_;
    Handler& handler_;
    // Bytes before pos_ are used up, those from pos_ on are unread. Only read_more() changes the
    // contents.
    std::string buffer_;
    std::size_t pos_ = 0;
    bool eof_ = false;
    bool root_closed_ = false;
    // The qualified names of the open elements, end to end, and where each starts.
    std::string names_;
    std::vector<std::size_t> open_;
    // Declared prefixes and the depth of the element that declared each.
    std::vector<std::pair<std::string, std::size_t>> bindings_;
    std::vector<RawAttribute> raw_;
    // Views into buffer_ and values_, rebuilt for each start tag and good only during the
    // handler's start call.
    std::vector<Attribute> attributes_;
    // Attribute values with references resolved, and each one's place in it
    // (npos: the value stands unchanged in the buffer).
    std::string values_;
    std::vector<std::pair<std::size_t, std::size_t>> spans_;
    // Holds one resolved text at a time; the next resolve_references call overwrites it.
    std::string scratch_;
};

} // namespace

std::optional<std::string_view> find(Attributes attributes, std::string_view local_name, bool namespaced) {
    // The first match wins, and the flag must agree as well: asking for a namespaced id finds r:id
    // but passes over a plain id.
    for (const Attribute& a : attributes) {
        if (a.namespaced == namespaced && a.local_name == local_name) {
            return a.value;
        }
    }
    return std::nullopt;
}

void parse(const SourceFactory& open, Handler& handler, Reader reader) {
    if (reader != Reader::ExpatOnly) {
        std::unique_ptr<Source> source = open();
        // An exception from the source or the handler leaves parse() directly; only a scanner that
        // gave up leads to the second reading.
        if (Scanner(*source, handler).run()) {
            return;
        }
        if (reader == Reader::ScannerOnly) {
            throw ScannerGaveUp("The document is not in the form the scanner reads");
        }
        // The handler may already have received part of the document and will now get it again
        // from the beginning, so it must drop what it gathered.
        handler.restart();
    }
    // The scanner's source may be partly read and was destroyed with the block above. The factory
    // must therefore give a source at the document's start each time it is called.
    std::unique_ptr<Source> source = open();
    parse_with_expat(*source, handler);
}

std::size_t StringSource::read(char* buffer, std::size_t size) {
    // piece_ caps each read: with piece_ 2 a text of 5 bytes arrives as 2, 2 and 1, and the next
    // read returns 0, which both readers take as the end.
    const std::size_t n = std::min({size, piece_, text_.size() - offset_});
    std::memcpy(buffer, text_.data() + offset_, n);
    offset_ += n;
    return n;
}

} // namespace tallyrook::core::xml
