# Install rules and the two Debian packages that `cpack` (or the `package` target) makes in the
# build folder:
#   zentavo        (component desk)   the terminal, its desktop entry and icon, its manual page
#                                     and the example installation settings
#   zentavo-banca  (component server) the central server, its systemd unit, its manual page; its
#                                     maintainer scripts make the system user, the data folder
#                                     and the settings file
include(GNUInstallDirs)

set(ZENTAVO_PACKAGE_MAINTAINER "Zentavo developers <packages@zentavo.example.org>"
    CACHE STRING "Maintainer field of the Debian packages (\"Name <address>\")")
set(ZENTAVO_DEB_RELEASE 1)
set(ZENTAVO_DEB_VERSION ${PROJECT_VERSION}-${ZENTAVO_DEB_RELEASE})

set(package_source ${PROJECT_SOURCE_DIR}/packaging)
set(package_build ${PROJECT_BINARY_DIR}/packaging)

# Manual pages and the changelog as Debian keeps them: gzip -9n (no name, no time stamp), so the
# same sources give the same package.
configure_file(${package_source}/changelog.in ${package_build}/changelog @ONLY)
configure_file(${package_source}/zentavo.1 ${package_build}/zentavo.1 @ONLY)
configure_file(${package_source}/zentavo-banca.8 ${package_build}/zentavo-banca.8 @ONLY)
foreach(file changelog zentavo.1 zentavo-banca.8)
    execute_process(COMMAND gzip -9n -c ${package_build}/${file}
                    OUTPUT_FILE ${package_build}/${file}.gz COMMAND_ERROR_IS_FATAL ANY)
endforeach()

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The terminal.
install(TARGETS zentavo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT desk)
install(FILES ${package_source}/zentavo.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT desk)
install(FILES ${package_source}/zentavo.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT desk)
install(FILES ${package_build}/zentavo.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT desk)
install(FILES ${PROJECT_SOURCE_DIR}/docs/zentavo.example.ini
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zentavo/examples COMPONENT desk)
install(FILES ${package_source}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zentavo COMPONENT desk)
install(FILES ${package_build}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zentavo
        RENAME changelog.Debian.gz COMPONENT desk)

# The central server. The unit and its options file go where systemd and Debian look for them
# whatever the prefix.
install(TARGETS zentavo-banca RUNTIME DESTINATION ${CMAKE_INSTALL_SBINDIR} COMPONENT server)
install(FILES ${package_source}/zentavo-banca.service DESTINATION lib/systemd/system COMPONENT server)
install(FILES ${package_source}/zentavo-banca.default DESTINATION /etc/default
        RENAME zentavo-banca COMPONENT server)
install(FILES ${package_build}/zentavo-banca.8.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man8 COMPONENT server)
install(FILES ${PROJECT_SOURCE_DIR}/docs/zentavo-banca.example.ini
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zentavo-banca/examples COMPONENT server)
install(FILES ${package_source}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zentavo-banca COMPONENT server)
install(FILES ${package_build}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zentavo-banca
        RENAME changelog.Debian.gz COMPONENT server)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zentavo)
set(CPACK_PACKAGE_VENDOR Zentavo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${ZENTAVO_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL desk server)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${ZENTAVO_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${ZENTAVO_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SOURCE zentavo)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Library dependencies as dpkg-shlibdeps finds them; the rest below.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_DESK_PACKAGE_NAME zentavo)
set(CPACK_DEBIAN_DESK_PACKAGE_SECTION misc)
# The ODBC driver the terminal reaches the central database with.
set(CPACK_DEBIAN_DESK_PACKAGE_DEPENDS "tdsodbc")
# Qt's own words in Spanish, and the font the tickets are printed with.
set(CPACK_DEBIAN_DESK_PACKAGE_RECOMMENDS "qt6-translations-l10n, fonts-dejavu-core")
set(CPACK_DEBIAN_DESK_DESCRIPTION "sales terminal of a lottery agency
Zentavo is the cash-desk program of a lottery agency. At each desk an
operator sells animal-lottery and triple-number tickets, pays winners,
cancels recent tickets and reads the desk's sales, results and account
reports. Every sale, payment and cancellation is checked and recorded by the
betting house's central database (SQL Server's protocol, through ODBC and
FreeTDS); the terminal prints the ticket only once the server has accepted
it.")

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME zentavo-banca)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION database)
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_SERVER_DESCRIPTION "central server of the Zentavo sales terminals
zentavo-banca serves a betting house's central sales and accounting
databases to the agencies' Zentavo terminals over SQL Server's network
protocol (TDS), with the databases kept in SQLite files. It runs as a
systemd service under its own system user, and its house commands post
results, send bank messages, manage agencies and users, check and back up
the databases.")
set(control ${package_source}/zentavo-banca-control)
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA ${control}/postinst ${control}/prerm ${control}/postrm ${control}/conffiles)
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
