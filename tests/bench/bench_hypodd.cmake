# The double-difference relocation benchmark: the engine and its dt.cc maker.
target_link_libraries(${n} PRIVATE lv_hypodd)
