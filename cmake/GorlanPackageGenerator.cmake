# Read by cpack once per generator: the Debian package installs under /usr, the tarball holds the
# tree relative to its prefix (bin/, lib/, share/ in one top folder), to unpack into any prefix.
if(CPACK_GENERATOR STREQUAL "TGZ")
    set(CPACK_PACKAGING_INSTALL_PREFIX "")
endif()
