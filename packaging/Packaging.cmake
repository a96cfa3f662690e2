# The Debian package: cpack -G DEB in the build folder writes lettrovia_<version>-1_<arch>.deb.
set(CPACK_PACKAGE_NAME lettrovia)
set(CPACK_PACKAGE_VENDOR "Lettrovia")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "mass mailing from any ODBC database")
# Debian wants the description's lines at most 80 characters long.
set(CPACK_PACKAGE_DESCRIPTION
    "Lettrovia runs an SQL statement against an ODBC data source and lists one\n"
    "recipient per row. With a subject, a mail text (plain text or RTF) with\n"
    "placeholders and an optional attachment it sends every recipient a\n"
    "personalised MIME message over SMTP, with progress, an activity log and a\n"
    "settings file.")
string(CONCAT CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGE_CONTACT "Lettrovia developers <developers@lettrovia.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The files' and folders' modes do not depend on the umask of whoever builds the package.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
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
# The send journal's SQLite driver is a QtSql plugin, loaded at run time as well.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "unixodbc, odbcinst, libqt6svg6, libqt6sql6-sqlite")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libsqliteodbc, sqlite3, qt6-wayland, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "odbc-postgresql, odbc-mariadb, qt6-gtk-platformtheme")

# What Debian asks of every package besides the program: the copyright file and the
# package's changelog (compressed, gzip -9n). The changelog's newest entry names the
# package's version: a new version needs a new entry there (check-package.sh compares them).
# lintian's overrides say which of its remarks do not apply to a package outside the archive.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/lettrovia)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME lettrovia)
install(CODE "
  set(doc \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/doc/lettrovia\")
  message(STATUS \"Installing: \${doc}/changelog.Debian.gz\")
  configure_file(\"${CMAKE_CURRENT_LIST_DIR}/changelog\" \"\${doc}/changelog.Debian\" COPYONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  execute_process(COMMAND gzip -9nf \"\${doc}/changelog.Debian\" RESULT_VARIABLE gzipped)
  if(NOT gzipped EQUAL 0)
    message(FATAL_ERROR \"gzip could not compress \${doc}/changelog.Debian\")
  endif()
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${doc}/changelog.Debian.gz\")
")

include(CPack)
