# The GSE2.1 reader lives with the map program.
target_link_libraries(${n} PRIVATE lv_mapapp)
