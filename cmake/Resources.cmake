# Read-only resources sit beside the programs (bin/assets, bin/database), as they
# do beside an installed program. The PDF fonts are taken from Debian's font
# package at configure time and never committed.
set(TALLYROOK_FONT_SOURCE_DIR "/usr/share/fonts/truetype/noto" CACHE PATH "Folder holding the Noto font files")
set(TALLYROOK_FONTS NotoSans-Regular.ttf NotoSans-Bold.ttf NotoSansBengali-Regular.ttf NotoSansBengali-Bold.ttf)

file(MAKE_DIRECTORY "${TALLYROOK_RESOURCE_DIR}/assets/fonts" "${TALLYROOK_RESOURCE_DIR}/database")
foreach(font IN LISTS TALLYROOK_FONTS)
    set(src "${TALLYROOK_FONT_SOURCE_DIR}/${font}")
    if(NOT EXISTS "${src}")
        message(FATAL_ERROR
            "Font file ${src} is missing. Install Debian's fonts-noto-core "
            "(scripts/install-deps does) or point TALLYROOK_FONT_SOURCE_DIR at a folder holding ${font}.")
    endif()
    configure_file("${src}" "${TALLYROOK_RESOURCE_DIR}/assets/fonts/${font}" COPYONLY)
endforeach()

# configure_file re-copies whenever the source changes, so edits to the schema
# or the icons reach the build without a clean.
file(GLOB TALLYROOK_ASSET_FILES RELATIVE "${CMAKE_SOURCE_DIR}/assets" "${CMAKE_SOURCE_DIR}/assets/*")
foreach(asset IN LISTS TALLYROOK_ASSET_FILES)
    if(NOT IS_DIRECTORY "${CMAKE_SOURCE_DIR}/assets/${asset}")
        configure_file("${CMAKE_SOURCE_DIR}/assets/${asset}" "${TALLYROOK_RESOURCE_DIR}/assets/${asset}" COPYONLY)
    endif()
endforeach()
if(EXISTS "${CMAKE_SOURCE_DIR}/database/schema.sql")
    configure_file("${CMAKE_SOURCE_DIR}/database/schema.sql" "${TALLYROOK_RESOURCE_DIR}/database/schema.sql" COPYONLY)
endif()
