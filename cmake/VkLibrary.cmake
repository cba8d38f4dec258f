# One static library per source folder; sources are picked up from the folder itself so
# that adding a file needs no edit of a shared list.
function(vk_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
                                   ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  add_library(${name} STATIC ${_src})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  target_compile_definitions(${name} PUBLIC
    VK_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
    VK_VERSION_MINOR=${PROJECT_VERSION_MINOR}
    VK_VERSION_PATCH=${PROJECT_VERSION_PATCH}
    QT_NO_KEYWORDS)
  target_precompile_headers(${name} PRIVATE <QtCore> <QtWidgets>)
endfunction()

# One GoogleTest binary per test folder; every test runs against the real local database
# (see tests/support) and, where it needs one, an offscreen QApplication.
function(vk_test name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_executable(${name} ${_src})
  target_link_libraries(${name} PRIVATE vk_testsupport ${ARG_DEPS} GTest::gtest GTest::gmock)
  target_precompile_headers(${name} PRIVATE <QtCore> <QtWidgets> <gtest/gtest.h>)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT "${VK_TEST_ENV}" TIMEOUT 300)
endfunction()
