# cmake -DNM=<nm> -DOBJECT=<object file> -DMARK=<text> -P CheckIsolatedObject.cmake
# Fails when the object defines a shared (weak or unique) symbol whose name lacks MARK: such a
# copy, compiled for a wider instruction set, could replace the baseline one at link time.
execute_process(COMMAND ${NM} -C --defined-only ${OBJECT} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${OBJECT}")
endif()
string(REPLACE "\n" ";" lines "${symbols}")
foreach(line IN LISTS lines)
    if(line MATCHES "^[0-9a-f]+ [WVu] (.*)$")
        set(name "${CMAKE_MATCH_1}")
        if(NOT name MATCHES "${MARK}" AND NOT name MATCHES "^DW\\.ref\\.__gxx_personality_v0$")
            message(FATAL_ERROR "${OBJECT} shares ${name}")
        endif()
    endif()
endforeach()
