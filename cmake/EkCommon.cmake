# Shared compile settings: warnings are errors everywhere.
add_library(ek_options INTERFACE)
target_compile_options(ek_options INTERFACE
  -Wall -Wextra -Wpedantic -Werror -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # g++ 12 reports false positives from inlined standard-library code at -O2.
  target_compile_options(ek_options INTERFACE -Wno-maybe-uninitialized -Wno-dangling-pointer -Wno-stringop-overflow -Wno-array-bounds -Wno-restrict)
  # Calls within one of our shared libraries may be inlined: nothing replaces their symbols.
  target_compile_options(ek_options INTERFACE -fno-semantic-interposition)
endif()
# Programs, tools, tests and benchmarks see the whole tree; a layer library (EK_LAYER set) sees
# only its own headers and the public headers of the layers it links.
target_include_directories(ek_options INTERFACE $<$<NOT:$<BOOL:$<TARGET_PROPERTY:EK_LAYER>>>:${PROJECT_SOURCE_DIR}/Platform;${PROJECT_SOURCE_DIR}>)
if(EK_SANITIZE)
  target_compile_options(ek_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(ek_options INTERFACE -fsanitize=address,undefined)
endif()

# ek_shared_library(<name> DIRS <dirs...> [DEPS <layers...>] [PRIVATE_DEPS <libraries...>]
#                   [HIDDEN <headers or folders...>])
# One shared library per layer, its sources globbed from DIRS (the first one is the layer's folder,
# whose headers are spelled "<name>/..."). DEPS are the layers below it, linked publicly because
# its headers include theirs; PRIVATE_DEPS are third-party libraries, which no caller sees. The
# layer compiles against its own folder and its DEPS' public headers only, and its own public
# headers are every header of its folder except HIDDEN ones (paths relative to the folder; a
# folder hides everything in it): a caller cannot include what it must not use.
function(ek_shared_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;DIRS;PRIVATE_DEPS;HIDDEN" ${ARGN})
  set(srcs)
  foreach(d IN LISTS ARG_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${d}/*.cpp)
    list(APPEND srcs ${found})
  endforeach()
  if(NOT srcs)
    message(FATAL_ERROR "${name} has no sources")
  endif()
  add_library(${name} SHARED ${srcs})
  set_target_properties(${name} PROPERTIES EK_LAYER ON)
  target_link_libraries(${name} PRIVATE ek_options ${ARG_PRIVATE_DEPS} PUBLIC ${ARG_DEPS})
  list(GET ARG_DIRS 0 folder)
  _ek_layer_include_trees(${name} ${folder} "${ARG_HIDDEN}")
  target_include_directories(${name}
    PRIVATE ${CMAKE_BINARY_DIR}/layers/own/${name}
    INTERFACE ${CMAKE_BINARY_DIR}/layers/public/${name})
endfunction()

# Two include folders for a layer, made of symbolic links into its source folder:
#   layers/own/<name>/<name>      the whole folder, for the layer's own sources
#   layers/public/<name>/<name>/  one link per public header, for the layers and programs above
# The public tree is made again at each configure, so it follows added and removed headers.
function(_ek_layer_include_trees name folder hidden)
  set(own ${CMAKE_BINARY_DIR}/layers/own/${name})
  set(public ${CMAKE_BINARY_DIR}/layers/public/${name})
  file(MAKE_DIRECTORY ${own})
  if(NOT IS_SYMLINK ${own}/${name})
    file(CREATE_LINK ${folder} ${own}/${name} SYMBOLIC)
  endif()
  file(REMOVE_RECURSE ${public})
  file(GLOB_RECURSE headers RELATIVE ${folder} CONFIGURE_DEPENDS ${folder}/*.h)
  foreach(header IN LISTS headers)
    set(keep TRUE)
    foreach(h IN LISTS hidden)
      if(header STREQUAL h OR header MATCHES "^${h}/")
        set(keep FALSE)
      endif()
    endforeach()
    if(keep)
      get_filename_component(sub ${public}/${name}/${header} DIRECTORY)
      file(MAKE_DIRECTORY ${sub})
      file(CREATE_LINK ${folder}/${header} ${public}/${name}/${header} SYMBOLIC)
    endif()
  endforeach()
endfunction()

# ek_test_dir(NAME DEPS ...): one test executable for a folder of tests, one test per process.
include(GoogleTest)
find_package(GTest REQUIRED)
function(ek_test_dir name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  # A subfolder with a CMakeLists.txt of its own builds its sources itself.
  file(GLOB_RECURSE _ek_own_lists CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(_ek_list IN LISTS _ek_own_lists)
    get_filename_component(_ek_own_dir ${_ek_list} DIRECTORY)
    set(_ek_kept)
    foreach(_ek_src IN LISTS srcs)
      string(FIND "${_ek_src}" "${_ek_own_dir}/" _ek_at)
      if(NOT _ek_at EQUAL 0)
        list(APPEND _ek_kept ${_ek_src})
      endif()
    endforeach()
    set(srcs ${_ek_kept})
  endforeach()
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ek_options ek_test_support ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endfunction()
