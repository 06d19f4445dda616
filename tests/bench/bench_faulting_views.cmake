# The history view of the faulting documents lives in the faulting module.
target_link_libraries(${n} PRIVATE lv_faults_ui lv_app)
