# Plays a scenario for three turns twice with one seed: once straight through,
# once saving the battle after every turn, loading it into a fresh battle and
# playing on with the loaded one. The fingerprints each computed turn left must
# be the same: a saved and loaded battle plays on exactly as one never saved.
# Arguments: RUNNER (battle_run), SCENARIO, DATA (the folder holding Data/),
# OUT (a folder of its own under the test output).
foreach(argument RUNNER SCENARIO DATA OUT)
  if(NOT DEFINED ${argument})
    message(FATAL_ERROR "${argument} is not given")
  endif()
endforeach()
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
set(common --scenario "${SCENARIO}" --turns 3 --seed 7 --data "${DATA}")
execute_process(COMMAND "${RUNNER}" ${common} --no-save --fingerprints "${OUT}/never_saved.txt"
                RESULT_VARIABLE unsaved_status OUTPUT_FILE "${OUT}/never_saved.log" ERROR_FILE "${OUT}/never_saved.log")
execute_process(COMMAND "${RUNNER}" ${common} --load-as-saved --fingerprints "${OUT}/saved_each_turn.txt"
                RESULT_VARIABLE saved_status OUTPUT_FILE "${OUT}/saved_each_turn.log"
                ERROR_FILE "${OUT}/saved_each_turn.log")
if(NOT unsaved_status EQUAL 0 OR NOT saved_status EQUAL 0)
  message(FATAL_ERROR "battle_run failed (${unsaved_status} never saved, ${saved_status} saved each turn); "
                      "see ${OUT}")
endif()
file(READ "${OUT}/never_saved.txt" unsaved)
file(READ "${OUT}/saved_each_turn.txt" saved)
string(REGEX MATCHALL "turn [0-9]+:" turns "${unsaved}")
list(LENGTH turns turn_count)
if(NOT turn_count EQUAL 3)
  message(FATAL_ERROR "expected the fingerprints of 3 turns, found ${turn_count}:\n${unsaved}")
endif()
if(NOT unsaved STREQUAL saved)
  message(FATAL_ERROR "the battle saved and loaded after each turn played on differently\n"
                      "never saved:\n${unsaved}saved each turn:\n${saved}")
endif()
message(STATUS "the battle saved after each turn played on as the one never saved:\n${unsaved}")
