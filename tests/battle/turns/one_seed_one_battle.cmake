# Plays a scenario twice for the same turns and seed, the second time drawing
# every replay into pictures, and compares the fingerprints each computed turn
# left: one seed gives one battle, from run to run, and how a replay was watched
# must never change what the next turn does. A third run with another seed must
# play another battle.
# Arguments: RUNNER (battle_run), SCENARIO, DATA (the folder holding Data/),
# OUT (a folder of its own under the test output).
foreach(argument RUNNER SCENARIO DATA OUT)
  if(NOT DEFINED ${argument})
    message(FATAL_ERROR "${argument} is not given")
  endif()
endforeach()
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}/frames")
set(common --scenario "${SCENARIO}" --turns 2 --seed 7 --no-save --data "${DATA}")
execute_process(COMMAND "${RUNNER}" ${common} --fingerprints "${OUT}/undrawn.txt"
                RESULT_VARIABLE undrawn_status OUTPUT_FILE "${OUT}/undrawn.log" ERROR_FILE "${OUT}/undrawn.log")
execute_process(COMMAND "${RUNNER}" ${common} --frames "${OUT}/frames" --fingerprints "${OUT}/drawn.txt"
                RESULT_VARIABLE drawn_status OUTPUT_FILE "${OUT}/drawn.log" ERROR_FILE "${OUT}/drawn.log")
execute_process(COMMAND "${RUNNER}" --scenario "${SCENARIO}" --turns 2 --seed 8 --no-save --data "${DATA}"
                        --fingerprints "${OUT}/other_seed.txt"
                RESULT_VARIABLE other_status OUTPUT_FILE "${OUT}/other_seed.log" ERROR_FILE "${OUT}/other_seed.log")
if(NOT undrawn_status EQUAL 0 OR NOT drawn_status EQUAL 0 OR NOT other_status EQUAL 0)
  message(FATAL_ERROR "battle_run failed (${undrawn_status} without pictures, ${drawn_status} with them, "
                      "${other_status} with another seed); see ${OUT}")
endif()
file(READ "${OUT}/undrawn.txt" undrawn)
file(READ "${OUT}/drawn.txt" drawn)
string(REGEX MATCHALL "turn [0-9]+:" turns "${undrawn}")
list(LENGTH turns turn_count)
if(NOT turn_count EQUAL 2)
  message(FATAL_ERROR "expected the fingerprints of 2 turns, found ${turn_count}:\n${undrawn}")
endif()
file(GLOB pictures "${OUT}/frames/*.bmp")
if(NOT pictures)
  message(FATAL_ERROR "the drawn run wrote no pictures into ${OUT}/frames")
endif()
if(NOT undrawn STREQUAL drawn)
  message(FATAL_ERROR "drawing the replays changed the battle\nwithout pictures:\n${undrawn}with pictures:\n${drawn}")
endif()
file(READ "${OUT}/other_seed.txt" other)
if(other STREQUAL undrawn)
  message(FATAL_ERROR "seeds 7 and 8 played the same battle:\n${undrawn}")
endif()
message(STATUS "both runs of seed 7 left the same fingerprints, seed 8 others:\n${undrawn}")
