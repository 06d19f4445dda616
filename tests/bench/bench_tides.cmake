# The solid-earth tide lives in its own library.
target_link_libraries(${n} PRIVATE lv_tides)
