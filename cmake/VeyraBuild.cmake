# Our own targets build clean at -Wall -Wextra; third-party code is compiled
# without them and included as a system directory.
function(veyra_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(VEYRA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# Adds every immediate sub-folder that has a CMakeLists.txt, so a folder joins
# the build by existing; folders are independent of each other's order.
function(veyra_add_existing_subdirs)
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child}
       AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
