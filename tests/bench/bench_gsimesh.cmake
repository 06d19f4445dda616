# The mesh file reader of the map layers.
target_link_libraries(${n} PRIVATE lv_maplayers)
