# Builds one layering probe from scratch (its object removed first, so a probe
# that once built is tried again) and passes on the build's output and result.
#   cmake -DBUILD_DIR=... -DTARGET=... -DOBJECTS=... -P build_probe.cmake
file(REMOVE ${OBJECTS})
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${TARGET}
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
message("${out}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the probe did not build")
endif()
