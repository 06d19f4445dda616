# The fault-cycle benchmark runs the 2-D and 3-D rate-and-state models.
target_link_libraries(${n} PRIVATE lv_faults_cycle lv_faults lv_maplayers PkgConfig::FFTW3
                      Eigen3::Eigen GSL::gsl)
target_compile_definitions(${n} PRIVATE LV_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
