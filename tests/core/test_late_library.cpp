#include <gtest/gtest.h>

#include <string>

#include <zip.h>

#include "platform/late_library.h"

using tallyrook::core::platform::LateLibrary;
using tallyrook::core::platform::LibraryError;

namespace {

// The message of the LibraryError that fn throws; fails the test when it throws none.
template <class Fn> std::string library_error_of(Fn fn) {
    try {
        fn();
    } catch (const LibraryError& e) {
        return e.what();
    }
    ADD_FAILURE() << "no LibraryError";
    return {};
}

} // namespace

TEST(LateLibrary, GivesTheFunctionsOfTheLibraryTheCoreWasBuiltAgainst) {
    // The name the core opens for XLSX reading; this test program links the
    // same library for its fixtures, so both must reach one function.
    const LateLibrary library(TALLYROOK_LIBZIP_NAME, "reading XLSX files");
    auto* version = TALLYROOK_LATE_FUNCTION(library, zip_libzip_version);
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(std::string(version()), std::string(zip_libzip_version()));
    // Asked again, from the library already open.
    EXPECT_EQ(TALLYROOK_LATE_FUNCTION(library, zip_libzip_version), version);
    EXPECT_EQ(library.name(), TALLYROOK_LIBZIP_NAME);
}

TEST(LateLibrary, AMissingLibraryOrFunctionIsAnErrorThatNamesItAndItsUse) {
    const LateLibrary missing("libtallyrook-no-such-library.so.0", "testing the late libraries");
    for (int attempt = 0; attempt < 2; ++attempt) { // a failed open is tried again, and fails again
        const std::string message = library_error_of([&] { missing.function<void()>("anything"); });
        EXPECT_NE(message.find("libtallyrook-no-such-library.so.0"), std::string::npos) << message;
        EXPECT_NE(message.find("needed for testing the late libraries"), std::string::npos) << message;
    }

    const LateLibrary zip(TALLYROOK_LIBZIP_NAME, "reading XLSX files");
    const std::string message = library_error_of([&] { zip.function<void()>("zip_no_such_function"); });
    EXPECT_NE(message.find("has no function zip_no_such_function"), std::string::npos) << message;
    EXPECT_NE(message.find(TALLYROOK_LIBZIP_NAME), std::string::npos) << message;
}
