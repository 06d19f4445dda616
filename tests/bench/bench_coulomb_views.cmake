# The plan view lives in the Coulomb views module.
target_link_libraries(${n} PRIVATE lv_coulomb_ui)
