# Settings every target of the project shares: language level, warnings, sanitizers.
add_library(tallyrook_settings INTERFACE)
target_compile_features(tallyrook_settings INTERFACE cxx_std_20)
set(CMAKE_CXX_EXTENSIONS OFF)
target_compile_options(tallyrook_settings INTERFACE
    -Wall -Wextra -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual
    $<$<BOOL:${TALLYROOK_WERROR}>:-Werror>)
target_compile_definitions(tallyrook_settings INTERFACE
    QT_NO_CONTEXTLESS_CONNECT QT_NO_KEYWORDS)

# Debug information and __FILE__ name files relative to the trees, so the
# programs carry no trace of the folders they were built in and two builds of
# one checkout in different places give the same binaries. The build tree's
# mapping comes last: GCC applies the last matching option, and the build tree
# often sits inside the source tree.
target_compile_options(tallyrook_settings INTERFACE
    "-ffile-prefix-map=${CMAKE_SOURCE_DIR}=."
    "-ffile-prefix-map=${CMAKE_BINARY_DIR}=.")

if(TALLYROOK_SANITIZE)
    target_compile_options(tallyrook_settings INTERFACE
        -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(tallyrook_settings INTERFACE -fsanitize=address,undefined)
endif()
