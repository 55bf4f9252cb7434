# krv_add_subfolders([OUT var]): adds every folder below the current one that has a
# CMakeLists.txt, in name order; with OUT, also names them in `var`.
function(krv_add_subfolders)
  cmake_parse_arguments(S "" "OUT" "" ${ARGN})
  file(GLOB entries LIST_DIRECTORIES true RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}"
       "${CMAKE_CURRENT_SOURCE_DIR}/*")
  list(SORT entries)
  set(found)
  foreach(dir ${entries})
    if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt")
      add_subdirectory(${dir})
      list(APPEND found ${dir})
    endif()
  endforeach()
  if(S_OUT)
    set(${S_OUT} ${found} PARENT_SCOPE)
  endif()
endfunction()
