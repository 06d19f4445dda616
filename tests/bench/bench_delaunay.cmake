# The triangulation benchmark runs qdelaunay (qhull-bin) beside the mesh layer's own.
target_link_libraries(${n} PRIVATE lv_maplayers Qt6::Core)
