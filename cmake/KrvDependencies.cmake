# Every package the project builds on (scripts/install-deps.sh installs them), found once, here.
# The folders find nothing themselves: they link these targets.
#   Qt6::<Component>                Qt 6.4, the components listed below
#   ZLIB::ZLIB                      zlib
#   OpenSSL::SSL, OpenSSL::Crypto   OpenSSL
#   Cups::Cups                      libcups
#   X11::X11, X11::Xrandr, X11::Xtst   Xlib, XRandR, and XTest for the tests' users at a desktop
#   Threads::Threads                the C library's threads, for hosts written in C
#   GTest::gtest, GTest::gmock      GoogleTest
#   krv::FreeRDPHeaders             FreeRDP 2's and WinPR's headers alone: the channel ABI of a
#                                   plug-in or a host that links nothing of FreeRDP
#   krv::FreeRDP                    libfreerdp and libwinpr with their headers
#   krv::FreeRDPClient              libfreerdp-client besides
#   krv::FreeRDPServer              libfreerdp-server besides
#   krv::libzip                     libzip
#   krv::Zint                       libzint
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network Xml PrintSupport Pdf PdfWidgets
             SerialPort Svg Test DBus)
find_package(ZLIB REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(Cups REQUIRED)
find_package(X11 REQUIRED COMPONENTS Xrandr Xtst)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)

# FreeRDP's packages name their libraries' targets but leave out their headers' folders.
find_package(WinPR 2 REQUIRED)
find_package(FreeRDP 2 REQUIRED)
find_package(FreeRDP-Client 2 REQUIRED)
find_package(FreeRDP-Server 2 REQUIRED)
add_library(krv::FreeRDPHeaders INTERFACE IMPORTED)
set_target_properties(krv::FreeRDPHeaders PROPERTIES
                      INTERFACE_INCLUDE_DIRECTORIES "${FreeRDP_INCLUDE_DIR};${WinPR_INCLUDE_DIR}")
add_library(krv::FreeRDP INTERFACE IMPORTED)
set_target_properties(krv::FreeRDP PROPERTIES
                      INTERFACE_LINK_LIBRARIES "krv::FreeRDPHeaders;freerdp;winpr")
add_library(krv::FreeRDPClient INTERFACE IMPORTED)
set_target_properties(krv::FreeRDPClient PROPERTIES
                      INTERFACE_LINK_LIBRARIES "krv::FreeRDP;freerdp-client")
add_library(krv::FreeRDPServer INTERFACE IMPORTED)
set_target_properties(krv::FreeRDPServer PROPERTIES
                      INTERFACE_LINK_LIBRARIES "krv::FreeRDP;freerdp-server")

# Debian's CMake package of libzip names tools that are not installed; pkg-config is enough.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
add_library(krv::libzip INTERFACE IMPORTED)
set_target_properties(krv::libzip PROPERTIES INTERFACE_LINK_LIBRARIES PkgConfig::LIBZIP)

# Debian's libzint-dev has neither a pkg-config file nor a CMake package.
find_path(ZINT_INCLUDE_DIR zint.h REQUIRED)
find_library(ZINT_LIBRARY zint REQUIRED)
add_library(krv::Zint UNKNOWN IMPORTED)
set_target_properties(krv::Zint PROPERTIES IMPORTED_LOCATION "${ZINT_LIBRARY}"
                      INTERFACE_INCLUDE_DIRECTORIES "${ZINT_INCLUDE_DIR}")
