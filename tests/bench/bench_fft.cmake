# The 2-D yardsticks are also FFTW's plans on the OpenMP threads (the programs'
# own plans stay single-threaded FFTW plans run on our threads).
find_library(LV_FFTW3_OMP fftw3_omp REQUIRED)
find_package(OpenMP REQUIRED)
target_link_libraries(${n} PRIVATE ${LV_FFTW3_OMP} OpenMP::OpenMP_CXX)
