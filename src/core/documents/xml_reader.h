#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

// Streaming XML for the workbook reader. Two readers feed one handler
// interface: a scanner written for the plain XML that spreadsheet programs
// write, several times faster than a general parser, and expat, which reads
// everything else. The scanner accepts only documents it can prove
// well-formed, and reports exactly the events expat would; on anything else
// (a comment, a CDATA section, an encoding other than UTF-8, a carriage
// return, an error) it gives up and expat reads the document again from its
// start, so the outcome, errors included, is always expat's.
namespace tallyrook::core::xml {

// An attribute as a handler sees it: the local name, whether the name carried
// a namespace prefix, and the value with references resolved.
struct Attribute {
    std::string_view local_name;
    std::string_view value;
    bool namespaced = false;
};
using Attributes = std::span<const Attribute>;

// The value of the attribute with this local name (with or without a prefix,
// as `namespaced` says); absent when the element has none.
std::optional<std::string_view> find(Attributes attributes, std::string_view local_name, bool namespaced = false);

// Receives the document's events. Element names are local names (the prefix
// and namespace dropped). Character data may arrive in several pieces.
// Whatever a handler throws stops the reading and reaches the caller.
class Handler {
public:
    virtual ~Handler() = default;
    virtual void start(std::string_view name, Attributes attributes) = 0;
    virtual void end(std::string_view name) = 0;
    virtual void text(std::string_view) {}
    // The document is about to be read again from its first byte: forget what
    // the events so far built up.
    virtual void restart() = 0;
};

// The bytes of one document, in pieces.
class Source {
public:
    virtual ~Source() = default;
    // Fills up to `size` bytes; 0 only at the end. Failures are thrown.
    virtual std::size_t read(char* buffer, std::size_t size) = 0;
};

// Opens the document (again) at its first byte.
using SourceFactory = std::function<std::unique_ptr<Source>()>;

// A document that is not well-formed: expat's reason, line and column, as in
// "mismatched tag: line 1, column 310".
class SyntaxError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Reader {
    Auto,        // the scanner, and expat when it gives up
    ScannerOnly, // the scanner alone; ScannerGaveUp where Auto would switch
    ExpatOnly,   // expat alone
};

// Thrown by Reader::ScannerOnly where Auto would hand over to expat.
class ScannerGaveUp : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads a document into the handler. Throws SyntaxError, or what the source
// or the handler throws.
void parse(const SourceFactory& open, Handler& handler, Reader reader = Reader::Auto);

// A document held in memory, for tests and small parts.
class StringSource : public Source {
public:
    // `piece` bounds the bytes handed over per read, to exercise every split.
    explicit StringSource(std::string_view text, std::size_t piece = 65536) : text_(text), piece_(piece) {}
    std::size_t read(char* buffer, std::size_t size) override;

private:
    std::string_view text_;
    std::size_t piece_;
    std::size_t offset_ = 0;
};

} // namespace tallyrook::core::xml
