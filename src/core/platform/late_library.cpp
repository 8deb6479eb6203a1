/*
 * Opens a shared library at the first request for a symbol and looks functions up in it by name.
 * Two versions of the same pair of helpers, one for Windows and one built on dlopen, hide the
 * system's calls. LateLibrary::symbol runs both steps under one lock, keeps the handle for later
 * calls and turns either failure into a LibraryError.
 */
#include "platform/late_library.h"

#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace tallyrook::core::platform {

namespace {

#ifdef _WIN32
void* open_library(const std::string& name, std::string& error) {
    HMODULE module = LoadLibraryA(name.c_str());
    if (module == nullptr) {
        error = "error " + std::to_string(GetLastError());
    }
    return reinterpret_cast<void*>(module);
}

void* find_symbol(void* handle, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
#else
void* open_library(const std::string& name, std::string& error) {
    // Local: the library's symbols must not take the place of another
    // library's of the same name for code loaded later.
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // dlerror may return null, and building a std::string from null is undefined.
        const char* reason = dlerror();
        error = reason != nullptr ? reason : "unknown error";
    }
    return handle;
}

void* find_symbol(void* handle, const char* name) {
    return dlsym(handle, name);
}
#endif

} // namespace

LateLibrary::LateLibrary(std::string name, std::string purpose)
    : name_(std::move(name)), purpose_(std::move(purpose)) {}

void* LateLibrary::symbol(const char* name) const {
    // Held across the open as well as the lookup, so two threads asking first cannot both open the
    // library.
    std::lock_guard guard(lock_);
    if (handle_ == nullptr) {
        std::string error;
        handle_ = open_library(name_, error);
        if (handle_ == nullptr) {
            throw LibraryError("The library " + name_ + ", needed for " + purpose_ + ", could not be loaded: " + error);
        }
    }
    void* found = find_symbol(handle_, name);
    if (found == nullptr) {
        throw LibraryError("The library " + name_ + " has no function " + name + " (needed for " + purpose_ + ")");
    }
    return found;
}

} // namespace tallyrook::core::platform
