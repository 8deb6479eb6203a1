# A Debian package of the installed layout: `cpack -G DEB` in a build tree, or
# scripts/package, which makes a release build for it. The package depends on
# Debian's runtime libraries as dpkg-shlibdeps reads them from the programs
# (never a -dev package), and on the fonts the PDFs are drawn with.
set(CPACK_PACKAGE_NAME "tallyrook")
set(CPACK_PACKAGE_VENDOR "Tallyrook")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "inventory and point of sale for a small shop")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Tallyrook keeps a small shop's product catalogue and stock, sells over the counter with an A4 invoice PDF "
    "(English and Bengali), voids invoices, keeps customers and an audit trail of stock changes, reports sales, "
    "profit and stock with CSV and PDF export, imports products from CSV and XLSX, and backs up its database. "
    "The window program tallyrook and the command-line program tallyrook-cli share one data folder.")
set(CPACK_PACKAGE_CONTACT "Tallyrook developers <tallyrook@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)

set(CPACK_GENERATOR "DEB")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION "misc")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The libraries opened only when a feature first needs them (XLSX files, PDF
# documents) are not linked, so dpkg-shlibdeps cannot see them.
list(JOIN TALLYROOK_LATE_LIBRARY_PACKAGES ", " late_packages)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-core, fonts-noto-ui-core")
if(late_packages)
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", ${late_packages}")
endif()
# Opening invoices in the viewer and folders in the file browser (xdg-open),
# and printing (lp).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, cups-client")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_DEBIAN_COMPRESSION_TYPE "xz")

include(CPack)
