# The random field's yardstick is FFTW's plans on the OpenMP threads.
find_library(LV_FFTW3_OMP fftw3_omp REQUIRED)
find_package(OpenMP REQUIRED)
target_link_libraries(${n} PRIVATE ${LV_FFTW3_OMP} OpenMP::OpenMP_CXX)
