# The elevation-document benchmark drives its peers (GDAL's and SciPy's
# Python bindings) through QProcess.
target_link_libraries(${n} PRIVATE lv_maplayers Qt6::Core)
