# The event layer lives in the map program's document library.
target_link_libraries(${n} PRIVATE lv_mapapp Qt6::Gui)
