# `cmake --install`: the plug-in bundles where hosts look, the Standalone (as `gorlan`) and
# gorlan-render on the PATH, a desktop entry, an icon, man pages and the documentation.
# The prefix and DESTDIR are CMake's own; `--strip` strips every binary.
set(GORLAN_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(GORLAN_GENERATED_DOCS ${PROJECT_BINARY_DIR}/packaging)

# Bundles: the module through install(TARGETS), so stripping reaches it; not executable, as
# shared objects are installed on Debian.
function(gorlan_install_bundle target destination module_folder)
    install(DIRECTORY $<GENEX_EVAL:$<TARGET_PROPERTY:${target},JUCE_PLUGIN_ARTEFACT_FILE>>
        DESTINATION ${destination} PATTERN "*.so" EXCLUDE)
    install(TARGETS ${target}
        LIBRARY DESTINATION ${destination}/${module_folder}
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endfunction()
gorlan_install_bundle(Gorlan_VST3 ${GORLAN_INSTALL_VST3DIR} Gorlan.vst3/Contents/${CMAKE_SYSTEM_PROCESSOR}-linux)
gorlan_install_bundle(Gorlan_LV2 ${GORLAN_INSTALL_LV2DIR} Gorlan.lv2)

install(TARGETS gorlan-render-installed RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Programs are named in lower case on Linux; install(TARGETS) cannot rename, so this one is
# stripped by hand when asked.
install(PROGRAMS $<TARGET_FILE:Gorlan_Standalone> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME gorlan)
install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_STRIP}\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/gorlan\"
                        COMMAND_ERROR_IS_FATAL ANY)
    endif()")

install(FILES ${GORLAN_PACKAGING_DIR}/gorlan.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${GORLAN_PACKAGING_DIR}/gorlan.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# What software centres show for the Standalone, its release dated as the changelog's entry.
string(TIMESTAMP GORLAN_RELEASE_DATE "%Y-%m-%d" UTC)
configure_file(${GORLAN_PACKAGING_DIR}/com.velmora.gorlan.metainfo.xml.in
               ${GORLAN_GENERATED_DOCS}/com.velmora.gorlan.metainfo.xml @ONLY)
install(FILES ${GORLAN_GENERATED_DOCS}/com.velmora.gorlan.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Man pages and the Debian changelog (identity from GorlanInstallDirs.cmake), filled in with the
# version and compressed as Debian wants them (-n: no time stamp in the gzip header).
string(TIMESTAMP GORLAN_PACKAGE_DATE "%a, %d %b %Y 00:00:00 +0000" UTC)
foreach(file gorlan.1 gorlan-render.1 changelog.Debian)
    set(source ${GORLAN_PACKAGING_DIR}/${file})
    if(NOT EXISTS ${source})
        set(source ${source}.in)
    endif()
    configure_file(${source} ${GORLAN_GENERATED_DOCS}/${file} @ONLY)
    add_custom_command(OUTPUT ${GORLAN_GENERATED_DOCS}/${file}.gz
        COMMAND gzip -9nf -k ${file}
        DEPENDS ${GORLAN_GENERATED_DOCS}/${file}
        WORKING_DIRECTORY ${GORLAN_GENERATED_DOCS})
    list(APPEND gorlan_compressed_files ${GORLAN_GENERATED_DOCS}/${file}.gz)
endforeach()
add_custom_target(gorlan_docs ALL DEPENDS ${gorlan_compressed_files})
install(FILES ${GORLAN_GENERATED_DOCS}/gorlan.1.gz ${GORLAN_GENERATED_DOCS}/gorlan-render.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${GORLAN_PACKAGING_DIR}/copyright
              ${GORLAN_GENERATED_DOCS}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Everything the rules above install, for scripts that build only what they install.
add_custom_target(gorlan_installable DEPENDS Gorlan_VST3 Gorlan_LV2 Gorlan_Standalone gorlan-render-installed gorlan_docs)
if(TARGET gorlan_python)
    add_dependencies(gorlan_installable gorlan_python)
endif()
