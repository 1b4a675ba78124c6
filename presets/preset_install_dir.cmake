# veyra_preset_install_dir(<out> <vst3 dir>): where hosts look for the presets
# of a bundle installed into <vst3 dir>. Hosts search fixed places, not the
# bundle's neighbourhood: <prefix>/lib/vst3 (or lib64) pairs with the shared
# <prefix>/share/vst3/presets/<vendor>/<plug-in>/, a user's .vst3 folder with
# its own presets/<vendor>/<plug-in>/, and any other folder with the user's
# $HOME/.vst3/presets/<vendor>/<plug-in>/.
function(veyra_preset_install_dir out vst3_dir)
  set(tail "presets/Veyra/Veyra Lumetta(e)")
  string(REGEX REPLACE "/+$" "" dir "${vst3_dir}")
  if(dir MATCHES "^(.*)/lib(64)?/vst3$")
    set(result "${CMAKE_MATCH_1}/share/vst3/${tail}")
  elseif(dir MATCHES "/\\.vst3$")
    set(result "${dir}/${tail}")
  else()
    set(result "$ENV{HOME}/.vst3/${tail}")
  endif()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()
