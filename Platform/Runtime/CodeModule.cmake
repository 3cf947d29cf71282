# ek_code_module(<target> FILE <file name> OUTPUT_DIRECTORY <dir> SOURCES <files...> [DEPS <libs...>])
# Builds a code module: a shared object that Runtime::CodeModule loads from bytes, written to
# <dir>/<file name> (the name as given, e.g. "HotUpdate.dll").
function(ek_code_module name)
  cmake_parse_arguments(ARG "" "FILE;OUTPUT_DIRECTORY" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_FILE OR NOT ARG_OUTPUT_DIRECTORY OR NOT ARG_SOURCES)
    message(FATAL_ERROR "ek_code_module(${name}) needs FILE, OUTPUT_DIRECTORY and SOURCES")
  endif()
  string(REGEX MATCH "^(.*)(\\.[^.]*)$" _ek_match "${ARG_FILE}")
  if(_ek_match)
    set(_ek_stem "${CMAKE_MATCH_1}")
    set(_ek_suffix "${CMAKE_MATCH_2}")
  else()
    set(_ek_stem "${ARG_FILE}")
    set(_ek_suffix "")
  endif()
  add_library(${name} SHARED ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ek_options Runtime ${ARG_DEPS})
  # g++ would mark the module's inline and template statics as process-unique objects: two
  # loads of one module would then share them, and the loader could never unload the module.
  target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-fno-gnu-unique>)
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    OUTPUT_NAME "${_ek_stem}"
    SUFFIX "${_ek_suffix}"
    NO_SONAME ON
    LIBRARY_OUTPUT_DIRECTORY "${ARG_OUTPUT_DIRECTORY}")
endfunction()
