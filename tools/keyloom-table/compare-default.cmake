# Makes a default table afresh from COMPOSE with TOOL and its OPTIONS, and
# compares it with COMMITTED. Exits with 77 (skipped) when there is no Compose file.
if(NOT EXISTS "${COMPOSE}")
  message("no ${COMPOSE}: nothing to compare the committed table with")
  cmake_language(EXIT 77)
endif()
get_filename_component(name "${COMMITTED}" NAME_WE)
set(fresh "${WORK}/${name}.fresh.txt")
execute_process(COMMAND "${TOOL}" from-compose "${COMPOSE}" ${OPTIONS} --output "${fresh}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "from-compose ${COMPOSE} ended with ${status}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${fresh}" "${COMMITTED}" RESULT_VARIABLE differ)
if(differ)
  message(FATAL_ERROR "the committed ${COMMITTED} differs from what from-compose makes of ${COMPOSE} "
                      "(${fresh}); if the Compose file or libxkbcommon changed on purpose, copy it over")
endif()
