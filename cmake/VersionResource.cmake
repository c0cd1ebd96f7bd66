# sm_add_version_resource(TARGET DESCRIPTION): the Windows version resource of one shipped file, from
# the project's version. Explorer shows it, and Windows Installer compares it to decide whether an
# upgrade replaces the file, so every shipped file needs one. A target may carry several .rc files:
# the linker merges their resources.
function(sm_add_version_resource target description)
  get_target_property(type ${target} TYPE)
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  if(type STREQUAL "SHARED_LIBRARY")
    set(SM_FILE_TYPE VFT_DLL)
    set(SM_FILE_NAME "${name}.dll")
  else()
    set(SM_FILE_TYPE VFT_APP)
    set(SM_FILE_NAME "${name}.exe")
  endif()
  set(SM_FILE_DESCRIPTION "${description}")
  set(SM_INTERNAL_NAME "${name}")
  set(resource "${CMAKE_BINARY_DIR}/version/${target}.version.rc")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/VersionInfo.rc.in" "${resource}" @ONLY)
  target_sources(${target} PRIVATE "${resource}")
endfunction()
