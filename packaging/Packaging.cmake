# The Debian package: cpack -G DEB in the build folder writes lettrovia_<version>-1_<arch>.deb.
set(CPACK_PACKAGE_NAME lettrovia)
set(CPACK_PACKAGE_VENDOR "Lettrovia")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "mass mailing from any ODBC database")
set(CPACK_PACKAGE_DESCRIPTION
    "Lettrovia runs an SQL statement against an ODBC data source and lists one recipient per\n"
    "row. With a subject, a mail text (plain text or RTF) with placeholders and an optional\n"
    "attachment it sends every recipient a personalised MIME message over SMTP, with\n"
    "progress, an activity log and a settings file.")
string(CONCAT CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGE_CONTACT "Lettrovia developers <lettrovia@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION mail)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the executable links come from dpkg-shlibdeps (they bring the X11 platform
# plugin and the TLS backend). Loaded at run time and so not found by it: the SVG icon
# engine, the SQLite driver of CSV data sources; and the driver manager's tools, which the demo registration uses. The Wayland
# platform plugin is a recommendation: without it Qt draws through XWayland.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "unixodbc, odbcinst, libqt6svg6, libqt6sql6-sqlite")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libsqliteodbc, sqlite3, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "odbc-postgresql, odbc-mariadb, qt6-gtk-platformtheme")

include(CPack)
