# Builds the program the way scripts/run.sh does (its target alone) after taking away its English
# translation, and fails unless that build made the translation again: choosing English must
# work in the program a user builds with the README's command.
#   cmake -DBUILD_DIR=<build folder> -DQM=<translations folder>/bvk_en.qm -P ProgramBuild.cmake
file(REMOVE ${QM})
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target Laminora6 RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "building the program failed (${_result})")
endif()
if(NOT EXISTS ${QM})
  message(FATAL_ERROR "building the program made no ${QM}")
endif()
