# cmake -P: the preset folder chosen for each kind of VST 3 install folder.
include(${CMAKE_CURRENT_LIST_DIR}/../../presets/preset_install_dir.cmake)
set(ENV{HOME} "/home/someone")
set(tail "presets/Veyra/Veyra Lumetta(e)")
foreach(case
    "/home/someone/.vst3|/home/someone/.vst3/${tail}"
    "/home/someone/.vst3/|/home/someone/.vst3/${tail}"
    "/home/other/.vst3|/home/other/.vst3/${tail}"
    "/usr/lib/vst3|/usr/share/vst3/${tail}"
    "/usr/lib64/vst3|/usr/share/vst3/${tail}"
    "/usr/local/lib/vst3|/usr/local/share/vst3/${tail}"
    "/opt/studio/lib/vst3/|/opt/studio/share/vst3/${tail}"
    "/tmp/plugins|/home/someone/.vst3/${tail}")
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 vst3_dir)
  list(GET parts 1 expected)
  veyra_preset_install_dir(got "${vst3_dir}")
  if(NOT got STREQUAL expected)
    message(FATAL_ERROR "${vst3_dir}: presets go to \"${got}\", expected \"${expected}\"")
  endif()
endforeach()
