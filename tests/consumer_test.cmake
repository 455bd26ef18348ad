# Installs the build tree into a fresh prefix, builds examples/consumer
# against it with find_package(Kelvara), and checks that the consumer prints
# the runs kelvara-render prints for the same script.
#   cmake -DBUILD_DIR= -DSOURCE_DIR= -DWORK_DIR= -DRENDER= -DGENERATOR=
#         -DCXX= -DBUILD_TYPE= -DFLAGS= -DIPO= -P consumer_test.cmake
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${ARGN}\nfailed (${rc}):\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(f include/kelvara/kelvara.h include/kelvara/version.h lib/cmake/Kelvara/KelvaraConfig.cmake
    lib/cmake/Kelvara/KelvaraConfigVersion.cmake)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
# The private headers stay private.
file(GLOB_RECURSE private RELATIVE ${prefix}/include ${prefix}/include/*)
foreach(f ${private})
  if(NOT f MATCHES "^kelvara/")
    message(FATAL_ERROR "installed outside include/kelvara: ${f}")
  endif()
endforeach()

run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples/consumer -B ${WORK_DIR}/build -G ${GENERATOR}
  -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
  "-DCMAKE_CXX_FLAGS=${FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${FLAGS}"
  -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=${IPO})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)

set(script ${SOURCE_DIR}/examples/sample.mrc)
run(${WORK_DIR}/build/kelvara-consumer ${script})
set(consumer "${out}")
run(${RENDER} ${script} --format runs)
if(NOT consumer STREQUAL out OR consumer STREQUAL "")
  message(FATAL_ERROR "the consumer printed other runs than kelvara-render:\n${consumer}")
endif()
# A script that cannot be read: the reason, as kelvara-render gives it.
execute_process(COMMAND ${WORK_DIR}/build/kelvara-consumer ${WORK_DIR}/missing.mrc
  RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 2 OR NOT err STREQUAL "kelvara-consumer: ${WORK_DIR}/missing.mrc: No such file or directory\n")
  message(FATAL_ERROR "a missing script: exit ${rc}, said:\n${err}")
endif()

# The same consumer built with pkg-config's flags alone, with no CMake.
file(GLOB_RECURSE pc_file ${prefix}/*/kelvara.pc)
if(NOT pc_file)
  message(FATAL_ERROR "not installed: kelvara.pc")
endif()
get_filename_component(pc_dir "${pc_file}" DIRECTORY)
run(${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${pc_dir} pkg-config --cflags --libs kelvara)
separate_arguments(pc_flags UNIX_COMMAND "${out}")
separate_arguments(extra UNIX_COMMAND "${FLAGS}")
if(IPO)
  list(APPEND extra -flto)
endif()
run(${CXX} -std=c++20 ${extra} ${SOURCE_DIR}/examples/consumer/main.cpp ${pc_flags} -o ${WORK_DIR}/consumer-pc)
run(${WORK_DIR}/consumer-pc ${script})
if(NOT out STREQUAL consumer)
  message(FATAL_ERROR "the consumer built with pkg-config printed other runs:\n${out}")
endif()
