# The table gridding of the map layers.
target_link_libraries(${n} PRIVATE lv_maplayers)
