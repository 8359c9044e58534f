# Runs the sample generator into an empty folder and compares its output with the committed samples:
# the same file names, and every file byte for byte equal.
#   cmake -DGENERATOR=... -DEXPECTED=resources/samples -DWORK=scratch-folder -P CheckSamples.cmake

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

execute_process(COMMAND "${GENERATOR}" "${WORK}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the sample generator failed (${rc})")
endif()

file(GLOB made RELATIVE "${WORK}" "${WORK}/*")
file(GLOB committed RELATIVE "${EXPECTED}" "${EXPECTED}/*.wav")
list(SORT made)
list(SORT committed)
if(NOT made STREQUAL committed)
    set(extra ${made})
    list(REMOVE_ITEM extra ${committed})
    set(missing ${committed})
    list(REMOVE_ITEM missing ${made})
    message(FATAL_ERROR "file lists differ; only generated: ${extra}; only committed: ${missing}")
endif()

list(LENGTH made count)
if(NOT count EQUAL 125)
    message(FATAL_ERROR "expected 125 samples, got ${count}")
endif()

set(differing "")
foreach(name IN LISTS made)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${WORK}/${name}" "${EXPECTED}/${name}"
        RESULT_VARIABLE same)
    if(NOT same EQUAL 0)
        list(APPEND differing "${name}")
    endif()
endforeach()

if(differing)
    message(FATAL_ERROR "generated samples differ from the committed ones: ${differing}")
endif()

file(REMOVE_RECURSE "${WORK}")
message(STATUS "all ${count} samples reproduced byte for byte")
