target_link_libraries(bench_locate PRIVATE lv_mapapp OpenMP::OpenMP_CXX)
