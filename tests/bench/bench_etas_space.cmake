# The SLEEF floor of the pair arithmetic.
target_link_libraries(bench_etas_space PRIVATE PkgConfig::SLEEF)
