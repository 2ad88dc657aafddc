# cmake -DBUILD_DIR=<build> -DEXPECTED=<layout file> -DARCH=<processor> [-DPYTHON_MINOR=<n>] -DWORK=<scratch>
#       -P CheckInstallLayout.cmake
# Installs the build into a scratch DESTDIR under several prefixes and holds the files that land
# there to the expected layout, which is written relative to the prefix. The build's
# install_manifest.txt, which a real install's uninstall reads, is put back as it was.
# {python} is where Debian's python3 finds modules: lib/python3/dist-packages under /usr,
# lib/python3.<PYTHON_MINOR>/dist-packages under any other prefix; without PYTHON_MINOR (a build
# without the Python module) those lines are not expected.
file(STRINGS ${EXPECTED} expected)
list(TRANSFORM expected REPLACE "{arch}" "${ARCH}")
if(NOT PYTHON_MINOR)
    list(FILTER expected EXCLUDE REGEX "{python}")
endif()

set(manifest ${BUILD_DIR}/install_manifest.txt)
file(MAKE_DIRECTORY ${WORK})
file(REMOVE ${WORK}/install_manifest.txt)
if(EXISTS ${manifest})
    file(COPY_FILE ${manifest} ${WORK}/install_manifest.txt)
endif()

foreach(prefix /usr /opt/gorlan)
    if(prefix STREQUAL "/usr")
        list(TRANSFORM expected REPLACE "{python}" "lib/python3/dist-packages" OUTPUT_VARIABLE layout)
    else()
        list(TRANSFORM expected REPLACE "{python}" "lib/python3.${PYTHON_MINOR}/dist-packages" OUTPUT_VARIABLE layout)
    endif()
    list(SORT layout)
    set(destdir ${WORK}/destdir)
    file(REMOVE_RECURSE ${destdir})
    set(ENV{DESTDIR} ${destdir})
    execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
                    OUTPUT_QUIET RESULT_VARIABLE status)
    file(REMOVE ${manifest})
    if(EXISTS ${WORK}/install_manifest.txt)
        file(COPY_FILE ${WORK}/install_manifest.txt ${manifest})
    endif()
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
