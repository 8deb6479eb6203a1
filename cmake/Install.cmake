# The installed layout (GNUInstallDirs, relative to any prefix):
#   bin/tallyrook, bin/tallyrook-cli
#   share/tallyrook/{assets/app_icon.png, database/schema.sql}  read-only resources
#   share/applications/<id>.desktop, share/metainfo/<id>.metainfo.xml
#   share/icons/hicolor/<size>/apps/<id>.png, share/man/man1/tallyrook-cli.1
# The PDF fonts are the system's (fonts-noto-core); the Windows icon stays out.

# The release this build is, for the AppStream record and the manual page.
# Fixed text rather than the build's date, so two builds give the same files.
set(TALLYROOK_RELEASE_DATE "2026-12-15")

install(TARGETS tallyrook-cli RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
if(TALLYROOK_BUILD_UI)
    install(TARGETS tallyrook RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
endif()
install(FILES "${CMAKE_SOURCE_DIR}/database/schema.sql"
    DESTINATION "${TALLYROOK_INSTALL_RESOURCE_DIR}/database")
install(FILES "${CMAKE_SOURCE_DIR}/assets/app_icon.png"
    DESTINATION "${TALLYROOK_INSTALL_RESOURCE_DIR}/assets")

# The manual page of the command line, written from its own help text.
set(TALLYROOK_MAN_PAGE "${CMAKE_BINARY_DIR}/man/tallyrook-cli.1")
add_custom_command(
    OUTPUT "${TALLYROOK_MAN_PAGE}"
    COMMAND "${CMAKE_COMMAND}"
        "-DCLI=$<TARGET_FILE:tallyrook-cli>" "-DOUTPUT=${TALLYROOK_MAN_PAGE}"
        "-DVERSION=${PROJECT_VERSION}" "-DDATE=${TALLYROOK_RELEASE_DATE}"
        "-DDATA_DIR=${CMAKE_BINARY_DIR}/man/scratch-data"
        -P "${CMAKE_SOURCE_DIR}/cmake/ManPage.cmake"
    DEPENDS tallyrook-cli "${CMAKE_SOURCE_DIR}/cmake/ManPage.cmake"
    COMMENT "Writing the manual page of tallyrook-cli from its help"
    VERBATIM)
add_custom_target(tallyrook-cli-man ALL DEPENDS "${TALLYROOK_MAN_PAGE}")
install(FILES "${TALLYROOK_MAN_PAGE}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")

if(TALLYROOK_BUILD_UI)
    set(packaging "${CMAKE_SOURCE_DIR}/packaging")
    install(FILES "${packaging}/${TALLYROOK_APP_ID}.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
    configure_file("${packaging}/${TALLYROOK_APP_ID}.metainfo.xml.in"
        "${CMAKE_BINARY_DIR}/packaging/${TALLYROOK_APP_ID}.metainfo.xml" @ONLY)
    install(FILES "${CMAKE_BINARY_DIR}/packaging/${TALLYROOK_APP_ID}.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
    foreach(size 16 22 24 32 48 64 128)
        install(FILES "${packaging}/icons/hicolor/${size}x${size}/apps/${TALLYROOK_APP_ID}.png"
            DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps")
    endforeach()
    # The largest size is the program's own picture.
    install(FILES "${CMAKE_SOURCE_DIR}/assets/app_icon.png"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps"
        RENAME "${TALLYROOK_APP_ID}.png")
endif()

# A staged install run from outside the trees it was built in: no file names
# either tree, and the command line writes an invoice with the system's fonts.
if(TALLYROOK_BUILD_TESTS)
    add_test(NAME install.staged
        COMMAND "${CMAKE_SOURCE_DIR}/scripts/check-install" "${CMAKE_BINARY_DIR}")
    set_tests_properties(install.staged PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
endif()
