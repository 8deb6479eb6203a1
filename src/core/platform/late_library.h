#pragma once

// A shared library opened at its first use instead of when the program starts.
//
// For libraries that only a rarely used feature needs: the dynamic loader maps
// and relocates every library a program is linked against, and every library
// those bring, before main runs. libzip and libxlsxwriter (XLSX reading and
// writing) bring libcrypto with them; linked normally, they cost each start of
// the window program about 4 ms, for a feature most sessions never touch.
//
// Functions are typed by their declaration in the library's own header
// (decltype), so a call through a late library is checked like a direct one.
// The library is never closed: the functions it handed out stay valid for the
// life of the process.

#include <mutex>
#include <stdexcept>
#include <string>

namespace tallyrook::core::platform {

// The library could not be opened, or lacks a function.
class LibraryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class LateLibrary {
public:
    // name: the file name the program was built against (its soname, such as
    // "libzip.so.4"), found the way the loader finds linked libraries.
    // purpose: what needs it, for messages ("reading XLSX files").
    LateLibrary(std::string name, std::string purpose);
    LateLibrary(const LateLibrary&) = delete;
    LateLibrary& operator=(const LateLibrary&) = delete;

    // The function called name, as type F. Opens the library at the first
    // call. Thread-safe. Throws LibraryError when the library cannot be
    // opened (the next call tries again) or has no such function.
    template <class F> F* function(const char* name) const { return reinterpret_cast<F*>(symbol(name)); }

    const std::string& name() const { return name_; }

private:
    void* symbol(const char* name) const;

    std::string name_;
    std::string purpose_;
    mutable std::mutex lock_;
    mutable void* handle_ = nullptr;
};

} // namespace tallyrook::core::platform

// A late library's function, named and typed as in the library's header:
// TALLYROOK_LATE_FUNCTION(library, zip_open).
#define TALLYROOK_LATE_FUNCTION(library, function_name) (library).function<decltype(::function_name)>(#function_name)
