# The Debian package: zalto_<version>_<arch>.deb, by `make package`.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zalto)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "door usage statistics for a multi-node BBS host")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "ZALTOM is started by the host at every door launch: it counts the launch\n"
    "in a statistics file and rewrites the host's door menu display files.\n"
    "ZAINITM resets the statistics and writes a first menu. zalto checks a\n"
    "set-up, reports the statistics, shows the menu and holds the run lock.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "zalto developers <zalto-developers@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies of the dynamically linked tool, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The bash completion the package installs is loaded only by bash-completion;
# jq picks out what an operator needs from zalto's JSON (check, report).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS bash-completion)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS jq)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
