# cmake -DBUILD_DIR=… -DTARGET=… -DEXPECT=refused|compiles -P Probe.cmake
# Builds one layer probe; "refused" passes only when the compiler stops at the widget header.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${TARGET}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(EXPECT STREQUAL "refused")
  if(rc EQUAL 0)
    message(FATAL_ERROR "${TARGET}: a widget header compiles in this layer")
  endif()
  if(NOT out MATCHES "QWidget: No such file or directory")
    message(FATAL_ERROR "${TARGET}: the probe failed for another reason:\n${out}")
  endif()
  message(STATUS "${TARGET}: refused as it should be")
else()
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${TARGET}: the probe does not compile where widgets are allowed:\n${out}")
  endif()
endif()
