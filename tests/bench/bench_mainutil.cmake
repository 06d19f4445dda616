# The grid parting lives with the map program's utilities; the map program's
# user interface draws focal mechanisms of the mechanism layer library.
target_link_libraries(${n} PRIVATE lv_mapapp_ui lv_maplayer_mech)
