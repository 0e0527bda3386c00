# The Debian package: after `cmake --build <dir> --target package_contents`,
# `cpack -G DEB` in the build folder makes tallyport_<version>_<arch>.deb with
# the programs, their man pages, the desktop entry, the AppStream metainfo
# with a screenshot of the main window, the icons, README, the copyright file
# and the Debian changelog; the library dependencies are worked out by
# dpkg-shlibdeps. scripts/package-test.sh runs lintian and appstreamcli on it.

set(TALLYPORT_APP_ID org.tallyport.Tallyport)
# Where the project's pages are published; the software centres fetch the
# screenshot from <url>/screenshots/, the same path it has under
# share/tallyport in the package.
set(TALLYPORT_WEB_URL "https://tallyport.invalid" CACHE STRING
    "Web address the project's pages and screenshot are published under")

# The programs the package puts in /usr/bin, each with its man page in
# package/man/<program>.1.
set(TALLYPORT_PROGRAMS
  tallyport
  tallyport-export
)

# The Debian changelog's top entry is this release: its version must be the
# project's, and its date is the release date of the metainfo and the day the
# screenshot's window shows.
file(STRINGS package/changelog _entry LIMIT_COUNT 1)
if(NOT _entry MATCHES "^tallyport \\(([^)]+)\\)")
  message(FATAL_ERROR "package/changelog: the first line is not a changelog entry: ${_entry}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "package/changelog: the top entry is version ${CMAKE_MATCH_1}, "
                      "the project is ${PROJECT_VERSION}; add an entry for this version")
endif()
file(STRINGS package/changelog _trailer REGEX "^ -- " LIMIT_COUNT 1)
if(NOT _trailer MATCHES ">  [A-Z][a-z][a-z], ([0-9]?[0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "package/changelog: no date in the top entry's trailer: ${_trailer}")
endif()
set(_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND _months "${CMAKE_MATCH_2}" _month)
math(EXPR _month "${_month} + 1")
if(_month LESS 1)
  message(FATAL_ERROR "package/changelog: unknown month ${CMAKE_MATCH_2} in ${_trailer}")
endif()
string(LENGTH "${CMAKE_MATCH_1}" _dayLength)
set(_day "${CMAKE_MATCH_1}")
if(_dayLength EQUAL 1)
  set(_day "0${_day}")
endif()
if(_month LESS 10)
  set(_month "0${_month}")
endif()
set(TALLYPORT_RELEASE_DATE "${CMAKE_MATCH_3}-${_month}-${_day}")

# Files the package carries as the build makes them.
set(_out ${CMAKE_BINARY_DIR}/package)
set(_gzipped ${_out}/changelog.gz)
add_custom_command(OUTPUT ${_out}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_out}
  COMMAND sh -c "gzip -9n -c \"$0\" > \"$1\"" ${PROJECT_SOURCE_DIR}/package/changelog ${_out}/changelog.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/package/changelog
  COMMENT "Compressing the Debian changelog" VERBATIM)
foreach(_program IN LISTS TALLYPORT_PROGRAMS)
  set(_page ${PROJECT_SOURCE_DIR}/package/man/${_program}.1)
  add_custom_command(OUTPUT ${_out}/${_program}.1.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_out}
    COMMAND sh -c "gzip -9n -c \"$0\" > \"$1\"" ${_page} ${_out}/${_program}.1.gz
    DEPENDS ${_page}
    COMMENT "Compressing the man page of ${_program}" VERBATIM)
  list(APPEND _gzipped ${_out}/${_program}.1.gz)
  install(TARGETS ${_program} RUNTIME DESTINATION bin)
  install(FILES ${_out}/${_program}.1.gz DESTINATION share/man/man1)
endforeach()

# The screenshot: the real main window over a demo installation, on the
# offscreen platform, on the release date.
add_custom_command(OUTPUT ${_out}/screenshots/main-window.png
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 ASAN_OPTIONS=detect_leaks=0
          $<TARGET_FILE:screenshots> --today ${TALLYPORT_RELEASE_DATE} ${_out}/screenshots main-window
  DEPENDS screenshots
  COMMENT "Taking the main window's screenshot" VERBATIM)

configure_file(package/${TALLYPORT_APP_ID}.metainfo.xml.in ${_out}/${TALLYPORT_APP_ID}.metainfo.xml @ONLY)
# Everything the package takes, built: what cpack needs first.
add_custom_target(package_contents ALL DEPENDS ${_gzipped} ${_out}/screenshots/main-window.png)
add_dependencies(package_contents ${TALLYPORT_PROGRAMS})

install(FILES README.md package/copyright docs/scheduled-export.md ${_out}/changelog.gz DESTINATION share/doc/tallyport)
install(FILES package/${TALLYPORT_APP_ID}.desktop DESTINATION share/applications)
install(FILES ${_out}/${TALLYPORT_APP_ID}.metainfo.xml DESTINATION share/metainfo)
install(FILES ${_out}/screenshots/main-window.png DESTINATION share/tallyport/screenshots)
install(DIRECTORY app/icons/hicolor DESTINATION share/icons)

# Folders as Debian has them, whatever the umask of the build.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tallyport)
set(CPACK_PACKAGE_VENDOR "Tallyport Developers")
set(CPACK_PACKAGE_CONTACT "Tallyport Developers <dev@tallyport.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "gift line export for a church management suite")
# Debian wants the lines of the long description within 80 columns.
set(CPACK_PACKAGE_DESCRIPTION [=[
Tallyport exports the gift lines a church management suite records
for a date range, chosen funds and chosen contributors, one row per
gift, as comma-delimited text, fixed-length text, an HTML table or
an Excel 97-2003 workbook. It reads the suite's own tables and logs
in with the suite's own users.]=])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
