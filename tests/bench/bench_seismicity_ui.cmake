target_link_libraries(${n} PRIVATE lv_seismicity_ui)
