target_link_libraries(${n} PRIVATE lv_rockphysics GSL::gsl Eigen3::Eigen)
