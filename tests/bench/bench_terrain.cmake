# The terrain record is part of the shell; its elevation model of the map layers.
target_link_libraries(${n} PRIVATE lv_app lv_maplayers)
