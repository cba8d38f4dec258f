# The layers below src/widgets must not be able to use a widget: for each of them a probe that
# includes <QWidget> is compiled with that layer's include paths, definitions and precompiled
# header, and the test passes only when the compiler refuses it. The probe for vk_widgets itself
# must compile, so that a refusal is known to come from the layering and not from the probe.
foreach(_layer vk_errors vk_service vk_db vk_suite vk_preview vk_changeover vk_grid vk_widgets)
  set(_probe layerprobe_${_layer})
  add_library(${_probe} OBJECT EXCLUDE_FROM_ALL ${CMAKE_CURRENT_SOURCE_DIR}/layercheck/WidgetInclude.cpp)
  target_link_libraries(${_probe} PRIVATE ${_layer})
  get_target_property(_pch ${_layer} PRECOMPILE_HEADERS)
  if(_pch)
    target_precompile_headers(${_probe} PRIVATE ${_pch})
  endif()
  if(_layer STREQUAL "vk_widgets")
    set(_expect compiles)
  else()
    set(_expect refused)
  endif()
  add_test(NAME LayerCheck.NoWidgetsIn_${_layer}
           COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DTARGET=${_probe} -DEXPECT=${_expect}
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/layercheck/Probe.cmake)
  # One build at a time in the tree.
  set_tests_properties(LayerCheck.NoWidgetsIn_${_layer} PROPERTIES LABELS layers RESOURCE_LOCK vk_build_tree)
endforeach()
