# The elevation benchmark writes its GeoTIFF fixture with libtiff and libgeotiff.
target_link_libraries(${n} PRIVATE lv_maplayers)
target_include_directories(${n} PRIVATE ${GEOTIFF_INCLUDE_DIR})
