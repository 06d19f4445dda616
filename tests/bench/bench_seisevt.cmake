target_link_libraries(${n} PRIVATE lv_mapapp)
