# Read by cpack once per generator: the Debian package installs under /usr, the tarball holds the
# tree relative to its prefix (bin/, lib/, share/ in one top folder), to unpack into any prefix.
# A cross-built package's dependencies are looked up in its sysroot's dpkg database.
if(CPACK_GORLAN_DPKG_ADMINDIR)
    set(ENV{DPKG_ADMINDIR} ${CPACK_GORLAN_DPKG_ADMINDIR})
endif()
if(CPACK_GENERATOR STREQUAL "TGZ")
    set(CPACK_PACKAGING_INSTALL_PREFIX "")
endif()
