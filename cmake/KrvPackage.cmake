# The Debian package krvclient, built by `make package` with CPack's DEB generator:
#   KRV_INSTALL_DIR (/opt/krvclient)  the installation folder as the programs expect it: the
#                                      client, the plug-in beside it, the support tool krvdiag
#   /usr/bin/krvclient                 the command, a link to the program
#   FreeRDP's add-in folder            libKRVRdp-client.so, for stock FreeRDP clients
#   /usr/share/...                     desktop entry, hicolor icons, AppStream metainfo, manual
#                                      page, copyright, changelog, lintian overrides
# The files the programs write live in each user's folder (shared/ufolders.h), so the
# installation folder stays read-only.

# The version names the FreeRDP the package is built on: its libraries are what it depends on.
set(KRV_PACKAGE_VERSION "${PROJECT_VERSION}.${KRV_BUILD_NUMBER}+freerdp${KRV_FREERDP}")
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE KRV_PACKAGE_ARCH
                OUTPUT_STRIP_TRAILING_WHITESPACE)
set(KRV_PACKAGE_FILE_NAME "krvclient_${KRV_PACKAGE_VERSION}_${KRV_PACKAGE_ARCH}.deb")
set(KRV_PACKAGE_MAINTAINER "${KRV_ABOUT_COMPANY} <${KRV_ABOUT_EMAIL}>")
# The dates honour SOURCE_DATE_EPOCH, so a rebuild of the same sources gives the same package.
string(TIMESTAMP KRV_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
string(TIMESTAMP KRV_PACKAGE_ISODATE "%Y-%m-%d" UTC)
string(TIMESTAMP KRV_PACKAGE_YEAR "%Y" UTC)

# FreeRDP's add-in folder, where `/vc:NAME` looks for lib<NAME>-client.so, as its build
# recorded it.
file(STRINGS "${FreeRDP_INCLUDE_DIR}/freerdp/build-config.h" freerdp_config
     REGEX "#define FREERDP_(ADDIN_PATH|INSTALL_PREFIX) ")
string(REGEX REPLACE ".*FREERDP_INSTALL_PREFIX \"([^\"]*)\".*" "\\1" freerdp_prefix
       "${freerdp_config}")
string(REGEX REPLACE ".*FREERDP_ADDIN_PATH \"([^\"]*)\".*" "\\1" freerdp_addin_path
       "${freerdp_config}")
set(KRV_FREERDP_ADDIN_DIR "${freerdp_prefix}/${freerdp_addin_path}")

# The AppStream id in reverse-DNS form, from the host of the maker's web site.
string(REGEX REPLACE "^[a-z]+://(www\\.)?([^/:]+).*$" "\\2" maker_host "${KRV_ABOUT_WEB}")
string(REPLACE "." ";" maker_parts "${maker_host}")
list(REVERSE maker_parts)
list(JOIN maker_parts "." maker_reversed)
set(KRV_APPSTREAM_ID "${maker_reversed}.krvclient")

set(KRV_PACKAGE_FILES_DIR "${CMAKE_BINARY_DIR}/packaging")
configure_file(${PROJECT_SOURCE_DIR}/packaging/krvclient.metainfo.xml.in
               "${KRV_PACKAGE_FILES_DIR}/${KRV_APPSTREAM_ID}.metainfo.xml" @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in "${KRV_PACKAGE_FILES_DIR}/copyright" @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in "${KRV_PACKAGE_FILES_DIR}/changelog" @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/krvclient.1.in "${KRV_PACKAGE_FILES_DIR}/krvclient.1" @ONLY)
# Debian keeps the changelog and manual pages compressed, without a time stamp in the header.
add_custom_command(
  OUTPUT "${KRV_PACKAGE_FILES_DIR}/changelog.gz" "${KRV_PACKAGE_FILES_DIR}/krvclient.1.gz"
  COMMAND gzip -9nkf "${KRV_PACKAGE_FILES_DIR}/changelog" "${KRV_PACKAGE_FILES_DIR}/krvclient.1"
  DEPENDS "${KRV_PACKAGE_FILES_DIR}/changelog" "${KRV_PACKAGE_FILES_DIR}/krvclient.1"
  COMMENT "Compressing the package's changelog and manual page")
add_custom_target(krvpackagefiles ALL DEPENDS "${KRV_PACKAGE_FILES_DIR}/changelog.gz"
                                              "${KRV_PACKAGE_FILES_DIR}/krvclient.1.gz")

# The install rules name the programs' targets, so they are made once every folder is read.
function(krv_install_package_files)
  # Relative destinations: CPack installs below "/" (CPACK_PACKAGING_INSTALL_PREFIX).
  string(REGEX REPLACE "^/" "" install_dir "${KRV_INSTALL_DIR}")
  string(REGEX REPLACE "^/" "" addin_dir "${KRV_FREERDP_ADDIN_DIR}")
  set(doc_dir "usr/share/doc/krvclient")
  install(TARGETS krvclient krvdiag RUNTIME DESTINATION "${install_dir}")
  install(TARGETS krvrdpplugin LIBRARY DESTINATION "${install_dir}")
  install(TARGETS krvrdpaddin LIBRARY DESTINATION "${addin_dir}")
  # Between top-level folders a link is absolute.
  install(CODE "
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/usr/bin\")
    file(CREATE_LINK \"${KRV_INSTALL_DIR}/krvclient\"
         \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/usr/bin/krvclient\" SYMBOLIC)")
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/krvclient.desktop DESTINATION usr/share/applications)
  install(FILES "${KRV_PACKAGE_FILES_DIR}/${KRV_APPSTREAM_ID}.metainfo.xml" DESTINATION usr/share/metainfo)
  set(artwork "${PROJECT_SOURCE_DIR}/client/windows/resources")
  install(FILES "${artwork}/krvclient.svg" DESTINATION usr/share/icons/hicolor/scalable/apps)
  foreach(size 48 128)
    install(FILES "${artwork}/icons/krvclient-${size}.png"
            DESTINATION usr/share/icons/hicolor/${size}x${size}/apps RENAME krvclient.png)
  endforeach()
  install(FILES "${KRV_PACKAGE_FILES_DIR}/krvclient.1.gz" DESTINATION usr/share/man/man1)
  install(FILES "${KRV_PACKAGE_FILES_DIR}/copyright" "${KRV_PACKAGE_FILES_DIR}/changelog.gz" DESTINATION "${doc_dir}")
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
          DESTINATION usr/share/lintian/overrides RENAME krvclient)
endfunction()
cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL krv_install_package_files)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME krvclient)
set(CPACK_PACKAGE_VERSION "${KRV_PACKAGE_VERSION}")
set(CPACK_PACKAGE_VENDOR "${KRV_ABOUT_COMPANY}")
set(CPACK_PACKAGE_CONTACT "${KRV_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME "${KRV_PACKAGE_FILE_NAME}")
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "${KRV_PACKAGE_ARCH}")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${KRV_ABOUT_WEB}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KRV_PACKAGE_MAINTAINER}")
# The shared libraries the programs link, as dpkg-shlibdeps finds them, and what they need
# besides: the CUPS commands, the windows' face (DejaVu Sans Condensed) and its fallback.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt loads its SVG image and icon plug-ins (the windows' pictures, the tray icon) by itself, so
# dpkg-shlibdeps cannot see them: the package that holds them here (Debian 13: qt6-svg-plugins;
# Debian 12: libqt6svg6) is named outright.
set(krv_svg_packages)
foreach(plugin iconengines/libqsvgicon.so imageformats/libqsvg.so)
  execute_process(COMMAND dpkg-query -S "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_PLUGINS}/${plugin}"
                  OUTPUT_VARIABLE owner OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  string(REGEX REPLACE "[:,].*$" "" owner "${owner}")
  if(owner)
    list(APPEND krv_svg_packages "${owner}")
  endif()
endforeach()
list(REMOVE_DUPLICATES krv_svg_packages)
list(JOIN krv_svg_packages ", " krv_svg_depends)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "cups-client, fonts-dejavu-extra, fonts-dejavu-core")
if(krv_svg_depends)
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", ${krv_svg_depends}")
endif()
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "${KRV_FREERDP_STOCK_PACKAGE}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "sales-office workstation of a bus-ticketing system")
# The extended description; CPack puts the summary before it and indents every line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "The bus firms' ticketing application runs on each firm's remote-desktop
server. This package opens those sessions in one tabbed window and produces
locally the documents the firm's server sends back over the static virtual
channel KRVRdp: tickets on dot-matrix printers, prepared reports, PDF
documents, and commands to a fiscal cash register.

It also installs the channel's add-in for stock FreeRDP clients
(${KRV_FREERDP_STOCK_CLIENT} /vc:KRVRdp) and the support tool krvdiag.")
include(CPack)
