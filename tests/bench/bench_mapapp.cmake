# The map document's rendering needs the map program's document; the program's
# start-up setting of the OpenMP wait policy comes with it, so the redraws are
# timed as the program runs them.
target_link_libraries(${n} PRIVATE lv_mapapp Qt6::Gui Qt6::OpenGL)
target_sources(${n} PRIVATE ${PROJECT_SOURCE_DIR}/platform/program/PassiveWait.cpp)
