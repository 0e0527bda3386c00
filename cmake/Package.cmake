# The Debian package: `cpack --config build/CPackConfig.cmake` in the build
# folder makes tallyport_<version>_<arch>.deb with the program, its desktop
# entry and icon, README and the copyright file; the library dependencies are
# worked out by dpkg-shlibdeps.
install(FILES README.md DESTINATION share/doc/tallyport)
install(FILES app/copyright docs/scheduled-export.md DESTINATION share/doc/tallyport)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tallyport)
set(CPACK_PACKAGE_VENDOR "Tallyport Developers")
set(CPACK_PACKAGE_CONTACT "Tallyport Developers <dev@tallyport.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Exports a church management suite's gift lines")
set(CPACK_PACKAGE_DESCRIPTION
    "Tallyport exports the suite's gift lines for a date range, chosen funds and chosen\ncontributors as comma-delimited text, fixed-length text, an HTML table or an\nExcel 97-2003 workbook.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
