# `cpack` (scripts/package.sh): a Debian package and a .tar.gz of the tree `cmake --install`
# makes, from the already built binaries, stripped. The version is the project's; the
# maintainer and revision are in GorlanInstallDirs.cmake, as the package's changelog carries them.
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_PACKAGE_NAME gorlan)
set(CPACK_PACKAGE_VENDOR Velmora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${GORLAN_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "bass-line and lead synthesizer (VST3, LV2, standalone)")
set(CPACK_PACKAGE_DESCRIPTION
    "Gorlan is a small synthesizer instrument by Velmora: a bass-line and lead\n"
    "synth with up to eight notes, chord voicings of up to four detuned or stacked\n"
    "oscillators per key, six waveforms, a resonant low-pass filter with its own\n"
    "envelope and nine automatable parameters.\n"
    ".\n"
    "This package holds the VST3 and LV2 plug-ins, the standalone application and\n"
    "gorlan-render, which plays a MIDI file through the plug-in into a WAV file.")
if(TARGET gorlan_python)
    string(APPEND CPACK_PACKAGE_DESCRIPTION
        "\n.\nThe Python 3 module gorlan renders into numpy arrays and over Dask clusters.")
endif()
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGE_FILE_NAME gorlan-${PROJECT_VERSION}-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/GorlanPackageGenerator.cmake)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)

set(CPACK_DEBIAN_PACKAGE_RELEASE ${GORLAN_PACKAGE_RELEASE})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps reads the libraries each binary names.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The Standalone opens JACK at run time when it is there; ALSA it links. The Python module needs
# Python 3.11 and numpy, its cluster helper Dask: suggested only, so that the plug-ins gain no
# dependency from it.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libjack-jackd2-0 | libjack0")
if(TARGET gorlan_python)
    string(APPEND CPACK_DEBIAN_PACKAGE_SUGGESTS ", python3 (>= 3.11), python3-numpy, python3-distributed")
endif()
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
    # An arm64 package from this machine: its libraries and their dependency information are the
    # sysroot's (scripts/setup-arm64.sh), which GorlanPackageGenerator.cmake hands dpkg-shlibdeps.
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
        ${GORLAN_ARM64_SYSROOT}/usr/lib/aarch64-linux-gnu ${GORLAN_ARM64_SYSROOT}/lib/aarch64-linux-gnu)
    set(CPACK_GORLAN_DPKG_ADMINDIR ${GORLAN_ARM64_SYSROOT}/var/lib/dpkg)
endif()

# Only the instrument: not the JUCE and GoogleTest install rules of this build folder.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};Unspecified;/")
include(CPack)
