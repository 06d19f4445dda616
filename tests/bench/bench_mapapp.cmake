# The map document's rendering needs the map program's document.
target_link_libraries(${n} PRIVATE lv_mapapp Qt6::Gui)
