# The plan view lives in the Coulomb views module; that module's frame also
# stands on the module document and the statistics dialog.
target_link_libraries(${n} PRIVATE lv_coulomb_ui lv_porepressure_ui lv_seismicity_ui lv_rockphysics_ui)
