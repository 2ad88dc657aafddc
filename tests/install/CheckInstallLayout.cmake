# cmake -DBUILD_DIR=<build> -DEXPECTED=<layout file> -DARCH=<processor> -DWORK=<scratch> -P CheckInstallLayout.cmake
# Installs the build into a scratch DESTDIR under several prefixes and holds the files that land
# there to the expected layout, which is written relative to the prefix.
file(STRINGS ${EXPECTED} layout)
list(TRANSFORM layout REPLACE "{arch}" "${ARCH}")
list(SORT layout)

foreach(prefix /usr /opt/gorlan)
    set(destdir ${WORK}/destdir)
    file(REMOVE_RECURSE ${destdir})
    set(ENV{DESTDIR} ${destdir})
    execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
                    OUTPUT_QUIET RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "cmake --install --prefix ${prefix} failed")
    endif()
    file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${destdir}${prefix} ${destdir}/*)
    list(SORT installed)
    if(NOT installed STREQUAL layout)
        list(JOIN installed "\n  " got)
        message(FATAL_ERROR "--prefix ${prefix} under DESTDIR installed:\n  ${got}")
    endif()
    message(STATUS "--prefix ${prefix}: ${ARCH} layout as expected")
endforeach()
file(REMOVE_RECURSE ${WORK}/destdir)
