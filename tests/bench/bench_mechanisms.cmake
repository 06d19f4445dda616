# The mechanism layer and the tide layer (with the registrations linked whole).
target_link_libraries(${n} PRIVATE lv_maplayer_mech lv_faults lv_maplayers)
