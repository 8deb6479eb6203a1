# Settings every target of the project shares: language level, warnings, sanitizers.
add_library(tallyrook_settings INTERFACE)
target_compile_features(tallyrook_settings INTERFACE cxx_std_20)
set(CMAKE_CXX_EXTENSIONS OFF)
target_compile_options(tallyrook_settings INTERFACE
    -Wall -Wextra -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual
    $<$<BOOL:${TALLYROOK_WERROR}>:-Werror>)
target_compile_definitions(tallyrook_settings INTERFACE
    QT_NO_CONTEXTLESS_CONNECT QT_NO_KEYWORDS)
# Only the files that look up the build tree see its paths, so every other
# object compiles the same in any checkout and the compiler cache can share it.
set(TALLYROOK_TREE_DEFINITIONS
    TALLYROOK_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    TALLYROOK_BUILD_DIR="${CMAKE_BINARY_DIR}")

if(TALLYROOK_SANITIZE)
    target_compile_options(tallyrook_settings INTERFACE
        -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(tallyrook_settings INTERFACE -fsanitize=address,undefined)
endif()
