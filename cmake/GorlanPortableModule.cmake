# gorlan_portable_module(<target> <export list>): a plug-in module that loads into hosts on other
# distributions. The C++ runtime and libgcc are linked in, so a host's older libstdc++ does not
# matter, and the module exports only the entry points in the export list (a linker version
# script), so its copies of JUCE and the runtime never meet the host's own.
# Sanitized builds keep the shared runtime: the sanitizer runtime has to replace its allocator.
function(gorlan_portable_module target export_list)
    if(GORLAN_SANITIZERS OR NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" OR APPLE OR WIN32)
        return()
    endif()
    target_link_options(${target} PRIVATE
        -static-libstdc++ -static-libgcc
        -Wl,--exclude-libs,ALL -Wl,--gc-sections
        -Wl,--version-script=${export_list})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${export_list})
endfunction()
