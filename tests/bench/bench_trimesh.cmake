# The triangle-mesh layer and the density maps live in the map layers library.
target_link_libraries(${n} PRIVATE lv_maplayers)
