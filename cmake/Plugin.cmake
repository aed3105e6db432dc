# add_subdirectories_in(DIR): adds every immediate subfolder of DIR that has a CMakeLists.txt,
# in name order, so a new deliverable needs no edit outside its own folder.
function(add_subdirectories_in dir)
  if(NOT IS_DIRECTORY ${CMAKE_SOURCE_DIR}/${dir})
    return()
  endif()
  file(GLOB children RELATIVE ${CMAKE_SOURCE_DIR}/${dir} ${CMAKE_SOURCE_DIR}/${dir}/*)
  list(SORT children)
  foreach(child ${children})
    if(EXISTS ${CMAKE_SOURCE_DIR}/${dir}/${child}/CMakeLists.txt)
      add_subdirectory(${CMAKE_SOURCE_DIR}/${dir}/${child} ${CMAKE_BINARY_DIR}/${dir}/${child})
    endif()
  endforeach()
endfunction()

# Hidden visibility is required: with default ELF visibility the template statics of
# different plug-ins (mode tables, live-object counts, singletons, message buffers)
# would merge into one across the process.
function(_channels_hide target)
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# add_plugin(NAME SOURCES ... [LINKS ...] [TEST_ONLY])
# One shared library per deliverable, named as the deliverable: NAME.so in the plug-in folder.
# TEST_ONLY plug-ins go to the test plug-in folder, which `scenehost list` does not read.
function(add_plugin name)
  cmake_parse_arguments(P "TEST_ONLY" "" "SOURCES;LINKS;INCLUDES" ${ARGN})
  add_library(${name} SHARED ${P_SOURCES})
  _channels_hide(${name})
  if(P_TEST_ONLY)
    set(out ${CHANNELS_TEST_PLUGIN_DIR})
  else()
    set(out ${CHANNELS_PLUGIN_DIR})
  endif()
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${out}
    BUILD_RPATH "${out};${CHANNELS_PLUGIN_DIR};${CMAKE_BINARY_DIR}/lib")
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${P_INCLUDES})
  target_link_libraries(${name} PRIVATE ChannelFramework VaraRavu ${P_LINKS})
  target_link_options(${name} PRIVATE -Wl,--no-undefined)
endfunction()

# add_plugin_test(NAME SOURCES ... [LINKS ...] [LABELS ...] [DEPENDS plugin ...])
# A GoogleTest executable run through CTest; it finds the plug-ins through CHANNELS_PLUGIN_DIR
# and CHANNELS_TEST_PLUGIN_DIR in its environment.
function(add_plugin_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LINKS;LABELS;DEPENDS;INCLUDES" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${T_INCLUDES})
  target_link_libraries(${name} PRIVATE ChannelFramework VaraRavu GTest::gtest GTest::gtest_main
                        Threads::Threads ${CMAKE_DL_LIBS} ${T_LINKS})
  set_target_properties(${name} PROPERTIES
    BUILD_RPATH "${CHANNELS_PLUGIN_DIR};${CHANNELS_TEST_PLUGIN_DIR};${CMAKE_BINARY_DIR}/lib")
  if(T_DEPENDS)
    add_dependencies(${name} ${T_DEPENDS})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set(labels ${T_LABELS})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES
      TIMEOUT ${T_TIMEOUT}
      LABELS "${labels}"
      ENVIRONMENT "CHANNELS_PLUGIN_DIR=${CHANNELS_PLUGIN_DIR};CHANNELS_TEST_PLUGIN_DIR=${CHANNELS_TEST_PLUGIN_DIR};CHANNELS_SOURCE_DIR=${CMAKE_SOURCE_DIR};CHANNELS_BINARY_DIR=${CMAKE_BINARY_DIR}")
endfunction()
