target_link_libraries(bench_tomography PRIVATE lv_tomography)
# The peer (Boost.Graph, header-only, Debian libboost-graph-dev) when present.
find_path(LV_BOOST_GRAPH_INCLUDE boost/graph/dijkstra_shortest_paths.hpp)
if(NOT LV_BOOST_GRAPH_INCLUDE)
  target_compile_definitions(bench_tomography PRIVATE LV_NO_BOOST_GRAPH)
endif()
