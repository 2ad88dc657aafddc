# Cross build for 64-bit Arm Linux with Debian's cross compiler (g++-aarch64-linux-gnu); programs run
# under qemu-user-static (qemu-aarch64-static), which ctest and the build's own helper steps use too.
# With GORLAN_ARM64_SYSROOT, the folder scripts/setup-arm64.sh fills with Debian 12's arm64
# libraries, everything builds against those and runs with that folder as its root. Without it
# only the engine builds (-DGORLAN_ENGINE_ONLY=ON), its programs linked statically.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES GORLAN_ARM64_SYSROOT)

# x86-64's baseline has no fused multiply-add, so nothing is contracted there; neither here, so that
# JUCE's filters and everything else round as they do on x86-64 (the engine asks for this itself).
set(CMAKE_C_FLAGS_INIT -ffp-contract=off)
set(CMAKE_CXX_FLAGS_INIT -ffp-contract=off)

set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu ${GORLAN_ARM64_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(GORLAN_QEMU_AARCH64 qemu-aarch64-static REQUIRED)

if(NOT GORLAN_ARM64_SYSROOT)
    set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${GORLAN_QEMU_AARCH64})
    return()
endif()

# The compiler's own C library and headers come first; the sysroot adds the other libraries' headers
# after them, and their libraries, with what those need in turn.
set(gorlan_arm64_libs ${GORLAN_ARM64_SYSROOT}/usr/lib/aarch64-linux-gnu ${GORLAN_ARM64_SYSROOT}/lib/aarch64-linux-gnu)
foreach(language C CXX)
    string(APPEND CMAKE_${language}_FLAGS_INIT
        " -idirafter ${GORLAN_ARM64_SYSROOT}/usr/include/aarch64-linux-gnu -idirafter ${GORLAN_ARM64_SYSROOT}/usr/include")
endforeach()
foreach(kind EXE SHARED MODULE)
    foreach(dir IN LISTS gorlan_arm64_libs)
        string(APPEND CMAKE_${kind}_LINKER_FLAGS_INIT " -L${dir} -Wl,-rpath-link,${dir}")
    endforeach()
endforeach()

# pkg-config reads the sysroot's descriptions and puts the sysroot before the paths they name.
set(ENV{PKG_CONFIG_LIBDIR} ${GORLAN_ARM64_SYSROOT}/usr/lib/aarch64-linux-gnu/pkgconfig:${GORLAN_ARM64_SYSROOT}/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${GORLAN_ARM64_SYSROOT})

# The build runs JUCE's helpers, which load the built plug-in to write its descriptions, this way.
set(CMAKE_CROSSCOMPILING_EMULATOR ${GORLAN_QEMU_AARCH64} -L ${GORLAN_ARM64_SYSROOT})
