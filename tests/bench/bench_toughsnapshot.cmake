# The simulator result layer's snapshot load beside a raw read of the same bytes.
target_link_libraries(${n} PRIVATE lv_simulator Qt6::Core)
