# The mesh layer lives in the map layers library.
target_link_libraries(${n} PRIVATE lv_maplayers)
