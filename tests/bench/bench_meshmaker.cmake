# The mesh maker of the simulator coupling.
target_link_libraries(${n} PRIVATE lv_simulator)
