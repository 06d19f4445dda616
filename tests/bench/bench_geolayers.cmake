target_link_libraries(${n} PRIVATE lv_maplayers)
