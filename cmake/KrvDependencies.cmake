# Every package the project builds on (scripts/install-deps.sh installs them), found once, here.
# The folders find nothing themselves: they link these targets.
#   Qt6::<Component>                Qt 6.4, the components listed below
#   ZLIB::ZLIB                      zlib
#   OpenSSL::SSL, OpenSSL::Crypto   OpenSSL
#   Cups::Cups                      libcups
#   X11::X11, X11::Xrandr, X11::Xtst   Xlib, XRandR, and XTest for the tests' users at a desktop
#   Threads::Threads                the C library's threads, for hosts written in C
#   GTest::gtest, GTest::gmock      GoogleTest (with BUILD_TESTING only, as Qt's Test and DBus)
#   krv::FreeRDPHeaders             FreeRDP's and WinPR's headers alone: the channel ABI of a
#                                   plug-in or a host that links nothing of FreeRDP
#   krv::FreeRDP                    libfreerdp and libwinpr with their headers
#   krv::FreeRDPClient              libfreerdp-client besides
#   krv::FreeRDPServer              libfreerdp-server besides
#   krv::libzip                     libzip
#   krv::Zint                       libzint
set(krv_qt_components Core Gui Widgets Network Xml PrintSupport Pdf PdfWidgets SerialPort Svg)
if(BUILD_TESTING)
  # The tests' own: Qt Test, and the accessibility bus through which they use the windows.
  list(APPEND krv_qt_components Test DBus)
endif()
find_package(Qt6 6.4 REQUIRED COMPONENTS ${krv_qt_components})
find_package(ZLIB REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(Cups REQUIRED)
find_package(X11 REQUIRED COMPONENTS Xrandr Xtst)
find_package(Threads REQUIRED)
if(BUILD_TESTING)
  find_package(GTest REQUIRED)
endif()

# krv_package_target(name [INCLUDES folder...] [LINKS library...]): a target of our own for a
# package whose own targets lack something.
function(krv_package_target name)
  cmake_parse_arguments(P "" "" "INCLUDES;LINKS" ${ARGN})
  add_library(${name} INTERFACE IMPORTED)
  set_target_properties(${name} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${P_INCLUDES}"
                                           INTERFACE_LINK_LIBRARIES "${P_LINKS}")
endfunction()

# FreeRDP 2.11 or FreeRDP 3 (3.10 and later), as KRV_FREERDP says; both install side by side, and
# each major version's CMake packages answer only a request for their own version. Their targets
# keep their names across versions but leave out their headers' folders.
set(KRV_FREERDP "2" CACHE STRING "Major version of FreeRDP the product is built on: 2 or 3")
set_property(CACHE KRV_FREERDP PROPERTY STRINGS 2 3)
if(KRV_FREERDP STREQUAL "2")
  set(krv_freerdp_version 2.11)
elseif(KRV_FREERDP STREQUAL "3")
  set(krv_freerdp_version 3.10)
else()
  message(FATAL_ERROR "KRV_FREERDP must be 2 or 3, not \"${KRV_FREERDP}\"")
endif()
find_package(WinPR ${krv_freerdp_version} REQUIRED)
find_package(FreeRDP ${krv_freerdp_version} REQUIRED)
find_package(FreeRDP-Client ${krv_freerdp_version} REQUIRED)
find_package(FreeRDP-Server ${krv_freerdp_version} REQUIRED)
if(NOT FreeRDP_VERSION_MAJOR EQUAL KRV_FREERDP)
  message(FATAL_ERROR "found FreeRDP ${FreeRDP_VERSION}, asked for FreeRDP ${KRV_FREERDP}")
endif()
message(STATUS "FreeRDP: ${FreeRDP_VERSION} (${FreeRDP_INCLUDE_DIR})")
# The stock client of that FreeRDP, which tests and benchmarks run beside ours, and its package.
if(KRV_FREERDP STREQUAL "2")
  set(KRV_FREERDP_STOCK_CLIENT xfreerdp)
else()
  set(KRV_FREERDP_STOCK_CLIENT xfreerdp${KRV_FREERDP})
endif()
set(KRV_FREERDP_STOCK_PACKAGE freerdp${KRV_FREERDP}-x11)
krv_package_target(krv::FreeRDPHeaders INCLUDES "${FreeRDP_INCLUDE_DIR}" "${WinPR_INCLUDE_DIR}")
krv_package_target(krv::FreeRDP LINKS krv::FreeRDPHeaders freerdp winpr)
krv_package_target(krv::FreeRDPClient LINKS krv::FreeRDP freerdp-client)
krv_package_target(krv::FreeRDPServer LINKS krv::FreeRDP freerdp-server)

# Debian's CMake package of libzip names tools that are not installed; pkg-config is enough.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
krv_package_target(krv::libzip LINKS PkgConfig::LIBZIP)
# GLib, for a test host whose main loop holds GLib's main context as a GTK program's does.
pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0)
krv_package_target(krv::GLib LINKS PkgConfig::GLIB)

# Debian's libzint-dev has neither a pkg-config file nor a CMake package.
find_path(ZINT_INCLUDE_DIR zint.h REQUIRED)
find_library(ZINT_LIBRARY zint REQUIRED)
krv_package_target(krv::Zint INCLUDES "${ZINT_INCLUDE_DIR}" LINKS "${ZINT_LIBRARY}")
