# The event layer lives in the map program's document library.
target_link_libraries(${n} PRIVATE lv_mapapp Qt6::Gui)
# OpenMP threads wait passively, as in the programs.
target_sources(${n} PRIVATE ${PROJECT_SOURCE_DIR}/platform/program/PassiveWait.cpp)
