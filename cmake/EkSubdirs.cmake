# Adds every direct subfolder that has a CMakeLists.txt.
macro(ek_add_all_subdirectories)
  file(GLOB _ek_children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  list(SORT _ek_children)
  foreach(_ek_child IN LISTS _ek_children)
    get_filename_component(_ek_dir ${_ek_child} DIRECTORY)
    add_subdirectory(${_ek_dir})
  endforeach()
endmacro()
