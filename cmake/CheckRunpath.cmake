# Checks that the program and its libraries search for libraries only in absolute folders or in
# folders relative to themselves ($ORIGIN), never in the current folder: no empty and no relative
# entry in any RUNPATH or RPATH, in the build tree and in an installed copy.
#   cmake -DBUILD_DIR=<build> -DREADELF=<readelf> -DWORK_DIR=<scratch> -DFILES=<a;b;...> -P CheckRunpath.cmake
# FILES are the build tree's binaries; the installed copy goes to WORK_DIR.

function(check_search_paths binary)
  execute_process(COMMAND ${READELF} -d ${binary} OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "readelf could not read ${binary}")
  endif()
  string(REGEX MATCHALL "\\((RUNPATH|RPATH)\\)[^\n]*" entries "${dynamic}")
  foreach(entry ${entries})
    string(REGEX REPLACE ".*\\[(.*)\\].*" "\\1" paths "${entry}")
    # Every folder between the colons; IN LISTS keeps the empty ones.
    string(REPLACE ":" ";" folders "${paths}")
    foreach(folder IN LISTS folders)
      if(NOT folder MATCHES "^(/|\\$ORIGIN(/|$))")
        message(SEND_ERROR "${binary}: library search path [${paths}] holds the folder '${folder}', "
                           "which the loader takes relative to the current folder")
      endif()
    endforeach()
  endforeach()
endfunction()

foreach(binary ${FILES})
  check_search_paths(${binary})
endforeach()

file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}
                OUTPUT_QUIET RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cmake --install ${BUILD_DIR} failed")
endif()
file(GLOB_RECURSE installed LIST_DIRECTORIES false ${WORK_DIR}/bin/* ${WORK_DIR}/lib*/*.so*)
if(NOT installed)
  message(FATAL_ERROR "nothing was installed into ${WORK_DIR}")
endif()
foreach(binary ${installed})
  if(NOT IS_SYMLINK ${binary})
    check_search_paths(${binary})
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
