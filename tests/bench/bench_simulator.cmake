target_link_libraries(${n} PRIVATE lv_simulator Qt6::Core)
add_dependencies(${n} lv_simlib_standins)
target_compile_definitions(${n} PRIVATE LV_SIMLIB_DIR="${CMAKE_BINARY_DIR}/standin/simlib")
