# The "Waves" page lives with the map program's waveform window.
target_link_libraries(${n} PRIVATE lv_mapapp_ui)
lv_link_modules(${n} Lunavex_Map)
