# One static library per source folder; sources are picked up from the folder itself so
# that adding a file needs no edit of a shared list (of the platform files, only this platform's:
# cmake/VkPlatform.cmake).
#
#   vk_library(vk_db DEPS vk_errors Qt6::Sql PCH <QtCore> <QtSql>)
#
# DEPS are the layers below and the Qt modules this folder itself uses, nothing more: a folder
# below src/widgets neither links Qt Widgets nor precompiles it, so a widget header there does
# not compile (tests/LayerCheck.cmake proves it for every such layer).
function(vk_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PCH" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
                                   ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  vk_platform_sources(_src ${_src})
  add_library(${name} STATIC ${_src})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  target_compile_definitions(${name} PUBLIC
    VK_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
    VK_VERSION_MINOR=${PROJECT_VERSION_MINOR}
    VK_VERSION_PATCH=${PROJECT_VERSION_PATCH}
    QT_NO_KEYWORDS)
  if(ARG_PCH)
    target_precompile_headers(${name} PRIVATE ${ARG_PCH})
  endif()
endfunction()

# One GoogleTest binary per test folder; every test runs against the real local database
# (see tests/support). MAIN names the test main: vk_testmain (a QGuiApplication) for the layers
# below src/widgets, vk_testmain_widgets (a QApplication with the window components installed)
# for widgets and app.
#
# ODBC names a GoogleTest filter: those tests are registered a second time, prefixed "odbc.",
# with VEMO_TEST_DRIVER=QODBC, so that they reach the local database through unixODBC and the
# PostgreSQL ODBC driver (tests/support/TestDatabase.h). The first registration carries the label
# qpsql, the second qodbc.
#
# TDS names a filter too: those tests are registered a third time, prefixed "tds.", labelled tds,
# with VEMO_TEST_DRIVER=TDS: the T-SQL test engine through QODBC and FreeTDS, as an office PC
# reaches SQL Server (scripts/tds.sh). TDS_SERIAL is a filter of those that take the run lock,
# which the engine keeps for the whole server rather than per database: on one engine they run one
# at a time (scripts/test.sh gives each of its engines a CTest of its own instead).
function(vk_test name)
  cmake_parse_arguments(ARG "" "MAIN;ODBC;TDS;TDS_SERIAL" "DEPS;PCH;LABELS" ${ARGN})
  if(NOT ARG_MAIN)
    set(ARG_MAIN vk_testmain)
  endif()
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  vk_platform_sources(_src ${_src})
  add_executable(${name} ${_src})
  target_link_libraries(${name} PRIVATE ${ARG_MAIN} vk_testsupport ${ARG_DEPS} GTest::gtest GTest::gmock)
  if(ARG_PCH)
    target_precompile_headers(${name} PRIVATE ${ARG_PCH} <gtest/gtest.h>)
  endif()
  if(WIN32)
    # The Windows program reaches its databases through ODBC only (there is no QPSQL there): every
    # test runs once, through the Windows program's own ODBC calls (under Wine: Wine's odbc32, the
    # host's unixODBC and psqlODBC). Started under Wine, a test and its discovery take longer.
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 NO_PRETTY_VALUES
      TEST_LIST ${name}_qodbc PROPERTIES TIMEOUT 600)
    set(_script "${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake")
    file(WRITE "${_script}"
      "if(${name}_qodbc)\n  set_tests_properties(\${${name}_qodbc} PROPERTIES LABELS \"${ARG_LABELS};qodbc\" "
      "ENVIRONMENT \"VEMO_TEST_DRIVER=QODBC\")\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_script}")
    return()
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
    TEST_LIST ${name}_qpsql PROPERTIES TIMEOUT 300)
  if(ARG_ODBC)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
      TEST_PREFIX "odbc." TEST_FILTER "${ARG_ODBC}" TEST_LIST ${name}_qodbc
      PROPERTIES TIMEOUT 300)
  endif()
  if(ARG_TDS)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
      TEST_PREFIX "tds." TEST_FILTER "${ARG_TDS}" TEST_LIST ${name}_tds
      PROPERTIES TIMEOUT 300)
  endif()
  if(ARG_TDS_SERIAL)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
      TEST_PREFIX "tds." TEST_FILTER "${ARG_TDS_SERIAL}" TEST_LIST ${name}_tdsserial
      PROPERTIES TIMEOUT 300)
  endif()
  # The labels (layer and driver) and the ODBC pass's environment are lists, which
  # gtest_discover_tests cannot pass on (CMake 3.25 flattens its PROPERTIES): they are set after
  # the discovery, on the lists it made. The ODBC pass names the leak suppressions itself: the
  # PostgreSQL ODBC driver keeps a failed prepare's buffers (the sanitizer's default options in
  # tests/support/SanitizerOptions.cpp are not linked into the test binaries: nothing pulls that
  # object out of the static support library).
  set(_script "${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake")
  file(WRITE "${_script}"
    "if(${name}_qpsql)\n  set_tests_properties(\${${name}_qpsql} PROPERTIES LABELS \"${ARG_LABELS};qpsql\")\nendif()\n"
    "if(${name}_qodbc)\n  set_tests_properties(\${${name}_qodbc} PROPERTIES LABELS \"${ARG_LABELS};qodbc\" "
    "ENVIRONMENT \"VEMO_TEST_DRIVER=QODBC;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/support/lsan.supp\")\n"
    "endif()\n"
    "if(${name}_tds)\n  set_tests_properties(\${${name}_tds} PROPERTIES LABELS \"${ARG_LABELS};tds\" "
    "ENVIRONMENT \"VEMO_TEST_DRIVER=TDS;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/support/lsan.supp\")\n"
    "endif()\n"
    "if(${name}_tdsserial)\n  set_tests_properties(\${${name}_tdsserial} PROPERTIES LABELS \"${ARG_LABELS};tds\" "
    "RESOURCE_LOCK vemo_tds_runlock "
    "ENVIRONMENT \"VEMO_TEST_DRIVER=TDS;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/support/lsan.supp\")\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_script}")
endfunction()
