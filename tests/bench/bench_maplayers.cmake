# PROJ is the peer the projections are timed against.
find_package(PROJ CONFIG REQUIRED)
target_link_libraries(${n} PRIVATE lv_maplayers PROJ::proj)
