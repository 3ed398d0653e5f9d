# vantor.exe's Windows resources: icon, version (from PROJECT_VERSION) and manifest.
#   include(res/windows/VantorWindowsResources.cmake)   at directory scope
#   vantor_windows_resources(vantor)
# Does nothing when not building for Windows.
if(WIN32)
  # Languages can only be enabled at directory scope, not inside the function.
  enable_language(RC)
endif()

function(vantor_windows_resources target)
  if(NOT WIN32)
    return()
  endif()
  # Every size from 16 to 256 (drawn by res/draw_images.py).
  set(VANTOR_WINDOWS_RES_DIR ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  set(VANTOR_WINDOWS_ICON ${VANTOR_WINDOWS_RES_DIR}/vantor.ico)
  set(_rc ${CMAKE_CURRENT_BINARY_DIR}/${target}-resources.rc)
  configure_file(${VANTOR_WINDOWS_RES_DIR}/vantor.rc.in ${_rc} @ONLY)
  target_sources(${target} PRIVATE ${_rc})
  # Resource scripts are rebuilt when the files they pull in change.
  set_property(SOURCE ${_rc} APPEND PROPERTY OBJECT_DEPENDS
               ${VANTOR_WINDOWS_RES_DIR}/vantor.manifest ${VANTOR_WINDOWS_ICON})
endfunction()
