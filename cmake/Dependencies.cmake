find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(ICU 72 REQUIRED COMPONENTS uc i18n)
find_package(nlohmann_json 3 REQUIRED CONFIG)
find_package(spdlog REQUIRED CONFIG)
find_package(fmt REQUIRED CONFIG)
# spdlog and its formatting library, fmt, compiled into the programs from
# their headers, which both support, instead of loaded as two more shared
# libraries at every start. spdlog's own header-only target would still link
# the shared fmt.
add_library(tallyrook_spdlog INTERFACE)
target_compile_definitions(tallyrook_spdlog INTERFACE SPDLOG_FMT_EXTERNAL)
target_include_directories(tallyrook_spdlog SYSTEM INTERFACE
    $<TARGET_PROPERTY:spdlog::spdlog_header_only,INTERFACE_INCLUDE_DIRECTORIES>)
target_link_libraries(tallyrook_spdlog INTERFACE Threads::Threads fmt::fmt-header-only)
find_package(Freetype REQUIRED)
find_package(Fontconfig REQUIRED)
find_package(EXPAT REQUIRED)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo cairo-ft)
pkg_check_modules(HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz)
pkg_check_modules(HARFBUZZ_SUBSET REQUIRED IMPORTED_TARGET harfbuzz-subset)
pkg_check_modules(LIBDEFLATE REQUIRED IMPORTED_TARGET libdeflate)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)

# The file name (soname) of a library the programs open only when a feature
# needs it, rather than link: the one the loader would have looked for. The
# Debian package holding it goes to TALLYROOK_LATE_LIBRARY_PACKAGES, for the
# package's dependencies: dpkg-shlibdeps only sees the linked libraries.
set(TALLYROOK_LATE_LIBRARY_PACKAGES "")
function(tallyrook_library_soname out prefix stem)
    foreach(lib IN LISTS ${prefix}_LINK_LIBRARIES)
        get_filename_component(file "${lib}" NAME)
        if(file MATCHES "^lib${stem}\\.")
            execute_process(COMMAND "${CMAKE_OBJDUMP}" -p "${lib}" OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
            if(rc EQUAL 0 AND dump MATCHES "SONAME +([^\n ]+)")
                set(soname "${CMAKE_MATCH_1}")
                set(${out} "${soname}" PARENT_SCOPE)
                get_filename_component(dir "${lib}" DIRECTORY)
                file(REAL_PATH "${dir}/${soname}" runtime)
                find_program(DPKG_QUERY dpkg-query)
                if(DPKG_QUERY)
                    execute_process(COMMAND "${DPKG_QUERY}" -S "${runtime}" OUTPUT_VARIABLE owner RESULT_VARIABLE rc
                                    ERROR_QUIET)
                    if(rc EQUAL 0 AND owner MATCHES "^([^:,]+)")
                        set(packages ${TALLYROOK_LATE_LIBRARY_PACKAGES} "${CMAKE_MATCH_1}")
                        set(TALLYROOK_LATE_LIBRARY_PACKAGES "${packages}" PARENT_SCOPE)
                    endif()
                endif()
                return()
            endif()
        endif()
    endforeach()
    message(FATAL_ERROR "Cannot find the soname of lib${stem} in '${${prefix}_LINK_LIBRARIES}' (objdump: '${CMAKE_OBJDUMP}')")
endfunction()
tallyrook_library_soname(LIBZIP_SONAME LIBZIP zip)
tallyrook_library_soname(XLSXWRITER_SONAME XLSXWRITER xlsxwriter)
tallyrook_library_soname(CAIRO_SONAME CAIRO cairo)
tallyrook_library_soname(HARFBUZZ_SUBSET_SONAME HARFBUZZ_SUBSET harfbuzz-subset)
tallyrook_library_soname(LIBDEFLATE_SONAME LIBDEFLATE deflate)

# stb ships its image decoder and PNG writer compiled into libstb on Debian.
# Its static archive is preferred: every shared library costs the window
# program's start a third of a millisecond or more to load and relocate.
find_path(STB_INCLUDE_DIR stb_image.h PATH_SUFFIXES stb REQUIRED)
find_library(STB_LIBRARY NAMES libstb.a stb REQUIRED)
add_library(stb::stb UNKNOWN IMPORTED)
set_target_properties(stb::stb PROPERTIES
    IMPORTED_LOCATION "${STB_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${STB_INCLUDE_DIR}")

if(TALLYROOK_BUILD_UI)
    find_package(Qt6 6.4 REQUIRED COMPONENTS Widgets)
    if(TALLYROOK_BUILD_TESTS)
        find_package(Qt6 6.4 REQUIRED COMPONENTS Test)
    endif()
endif()
if(TALLYROOK_BUILD_TESTS)
    find_package(GTest REQUIRED CONFIG)
endif()
if(TALLYROOK_BUILD_BENCH)
    find_package(benchmark REQUIRED CONFIG)
endif()
