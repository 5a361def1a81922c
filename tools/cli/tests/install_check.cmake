# Installs the build into a fresh prefix and runs the installed program
# there: it must find the installed library without --library.
#   cmake -DBUILD_DIR=... -DPREFIX=... -DLIBRARY_NAME=... -P install_check.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()
foreach(file bin/strflash-host lib/${LIBRARY_NAME})
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "not installed: ${PREFIX}/${file}")
  endif()
endforeach()

set(host ${PREFIX}/bin/strflash-host)
execute_process(COMMAND ${host} --version RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT out MATCHES "\nlibrary ${PREFIX}/lib/${LIBRARY_NAME} [0-9]")
  message(FATAL_ERROR "the installed program does not report the installed library (${status}):\n${out}${err}")
endif()

execute_process(COMMAND ${host} --make-sample ${PREFIX}/sample.bin 20K RESULT_VARIABLE status OUTPUT_QUIET)
execute_process(COMMAND ${host} --image ${PREFIX}/sample.bin
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT out MATCHES "programmed and verified 20480 bytes in 1 block in ")
  message(FATAL_ERROR "the installed program did not program the sample (${status}):\n${out}${err}")
endif()
# In the library's own directory a bare --library name is that file, in a
# process that has no copy of the library loaded yet.
execute_process(COMMAND ${host} --library ${LIBRARY_NAME} --image ../sample.bin WORKING_DIRECTORY ${PREFIX}/lib
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT out MATCHES "programmed and verified 20480 bytes in 1 block in ")
  message(FATAL_ERROR "--library ${LIBRARY_NAME} in ${PREFIX}/lib did not load that file (${status}):\n${out}${err}")
endif()
file(REMOVE_RECURSE ${PREFIX})
