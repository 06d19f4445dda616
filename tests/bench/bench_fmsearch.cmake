# The polarity search runs its grid on OpenMP threads; the bench reads the thread count.
target_link_libraries(bench_fmsearch PRIVATE OpenMP::OpenMP_CXX)
