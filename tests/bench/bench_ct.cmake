# The CT benchmark loads, draws and turns volumes of the tomography module.
target_link_libraries(${n} PRIVATE lv_tomography lv_maplayers)
