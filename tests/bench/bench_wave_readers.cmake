# libmseed decodes the same Steim-2 records in the same run as the yardstick.
find_library(LV_LIBMSEED mseed)
find_path(LV_LIBMSEED_INCLUDE libmseed.h)
if(LV_LIBMSEED AND LV_LIBMSEED_INCLUDE)
  target_link_libraries(${n} PRIVATE ${LV_LIBMSEED})
  target_include_directories(${n} PRIVATE ${LV_LIBMSEED_INCLUDE})
  target_compile_definitions(${n} PRIVATE LV_HAVE_LIBMSEED=1)
endif()
