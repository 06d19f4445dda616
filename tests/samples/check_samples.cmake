# The committed samples are what the generator writes today: runs make_samples
# into a scratch folder and compares the files of the formats whose writers
# are ours and exact (waveforms, terrain, catalogue). The receiver-function
# samples pass through FFTW, whose codelets (and so the last bits) depend on
# the machine: they are made by the same generator but not compared. Skipped (exit 0 with a
# note) where the published catalogue is not at hand.
if(NOT EXISTS "${CATALOGUE}")
  message(STATUS "no catalogue at ${CATALOGUE}: sample check skipped")
  return()
endif()
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/coulomb")
execute_process(COMMAND "${GENERATOR}" "${WORK}" "${CATALOGUE}" RESULT_VARIABLE rc
                OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "make_samples failed: ${rc}")
endif()
file(GLOB_RECURSE made RELATIVE "${WORK}" "${WORK}/waveform/*" "${WORK}/catalogue/*"
     "${WORK}/location/*")
list(APPEND made coulomb/terrain.lem)
list(LENGTH made count)
if(count LESS 20)
  message(FATAL_ERROR "make_samples wrote only ${count} files")
endif()
foreach(f ${made})
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${WORK}/${f}" "${SAMPLES}/${f}"
                  RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    message(FATAL_ERROR "samples/${f} is not what scripts/make-samples writes now: run it")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
