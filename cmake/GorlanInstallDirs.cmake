# Where `cmake --install` puts things, relative to the prefix (GNUInstallDirs, and the folders
# plug-in hosts search). Included before the targets: the installed renderer is built to find
# the installed VST3.
set(CMAKE_INSTALL_DOCDIR share/doc/gorlan CACHE PATH "Documentation (DATAROOTDIR/doc/gorlan)")
include(GNUInstallDirs)

# VST3 and LV2 hosts search <prefix>/lib/vst3 and <prefix>/lib/lv2, never Debian's multiarch
# library folder, which GNUInstallDirs picks for the /usr prefix.
string(REGEX REPLACE "/[^/]+-linux-gnu[^/]*$" "" gorlan_plugin_libdir "${CMAKE_INSTALL_LIBDIR}")
set(GORLAN_INSTALL_VST3DIR ${gorlan_plugin_libdir}/vst3 CACHE PATH "VST3 bundles, under the prefix")
set(GORLAN_INSTALL_LV2DIR ${gorlan_plugin_libdir}/lv2 CACHE PATH "LV2 bundles, under the prefix")

# The Debian package's identity, which its changelog carries too.
set(GORLAN_PACKAGE_MAINTAINER "Gorlan maintainers <maintainers@users.noreply.c-seed-b7bdf37a.example>"
    CACHE STRING "The Debian package's maintainer")
set(GORLAN_PACKAGE_RELEASE 1 CACHE STRING "The Debian package's revision")
set(GORLAN_PACKAGE_VERSION ${PROJECT_VERSION}-${GORLAN_PACKAGE_RELEASE})
