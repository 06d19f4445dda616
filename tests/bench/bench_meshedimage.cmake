# The meshed elevation image layer is part of the map program's document.
target_link_libraries(${n} PRIVATE lv_mapapp Qt6::Gui)
