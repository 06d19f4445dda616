# The synthetic terrain lives in the map layers.
target_link_libraries(${n} PRIVATE lv_maplayers)
