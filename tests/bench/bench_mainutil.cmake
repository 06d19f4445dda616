# The grid parting lives with the map program's utilities.
target_link_libraries(${n} PRIVATE lv_mapapp_ui)
