# gorlan_lv2_description(<LV2 target> <plug-in URI>): after JUCE's helper has written the bundle's
# Turtle files, corrects what Debian's lv2_validate refuses in them (LV2Description.cmake).
function(gorlan_lv2_description target uri)
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -DBUNDLE=$<TARGET_FILE_DIR:${target}> -DURI=${uri}
                -P ${PROJECT_SOURCE_DIR}/cmake/LV2Description.cmake
        VERBATIM)
endfunction()
