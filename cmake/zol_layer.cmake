# One static library per layer folder. Sources are found by glob so that a new
# file of a layer needs no edit here:
#   DIR/*.cpp                 the layer's library
#   DIR/tests/*_test.cpp      one GoogleTest program for the layer; every test
#                             runs in a process of its own under CTest
#   DIR/tests/*_child.cpp     small helper programs the tests start; their
#                             directory reaches the tests as ZOL_TEST_CHILD_DIR
# A layer that holds several concerns names them as SUBDIRS: each subfolder
# adds its sources and its tests/ to the layer's library and test program.
function(zol_add_layer name dir)
  cmake_parse_arguments(L "" "" "DEPS;TEST_DEPS;SUBDIRS" ${ARGN})
  set(dirs ${dir})
  foreach(sub ${L_SUBDIRS})
    list(APPEND dirs ${dir}/${sub})
  endforeach()
  set(src_globs)
  set(child_globs)
  set(test_globs)
  foreach(d ${dirs})
    list(APPEND src_globs ${d}/*.cpp ${d}/*.c)
    list(APPEND child_globs ${d}/tests/*_child.cpp)
    list(APPEND test_globs ${d}/tests/*_test.cpp)
  endforeach()
  file(GLOB srcs CONFIGURE_DEPENDS ${src_globs})
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${L_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${L_DEPS})
  endif()

  file(GLOB children CONFIGURE_DEPENDS ${child_globs})
  set(child_targets)
  foreach(child ${children})
    get_filename_component(stem ${child} NAME_WE)
    add_executable(${stem} ${child})
    target_link_libraries(${stem} PRIVATE ${name} ${L_TEST_DEPS})
    set_target_properties(${stem} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test-children)
    list(APPEND child_targets ${stem})
  endforeach()

  file(GLOB tests CONFIGURE_DEPENDS ${test_globs})
  if(tests)
    add_executable(${name}_tests ${tests})
    target_link_libraries(${name}_tests PRIVATE ${name} ${L_TEST_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
    target_compile_definitions(${name}_tests PRIVATE
      ZOL_TEST_CHILD_DIR="${CMAKE_BINARY_DIR}/test-children"
      ZOL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    if(child_targets)
      add_dependencies(${name}_tests ${child_targets})
    endif()
    gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
  endif()
endfunction()
