# Our own targets build clean at -Wall -Wextra; third-party code is compiled
# without them and included as a system directory.
function(veyra_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(VEYRA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
