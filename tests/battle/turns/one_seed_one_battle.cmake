# Plays a scenario twice for the same turns and seed, the second time drawing
# every replay into pictures, and compares the fingerprints each computed turn
# left: one seed gives one battle, from run to run, and how a replay was watched
# must never change what the next turn does. A third run with another seed must
# play another battle.
# Arguments: RUNNER (battle_run), SCENARIO, DATA (the folder holding Data/),
# OUT (a folder of its own under the test output).
include("${CMAKE_CURRENT_LIST_DIR}/../../support/battle_runs.cmake")
require_arguments(RUNNER SCENARIO DATA OUT)
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}/frames")
set(common --scenario "${SCENARIO}" --turns 2 --seed 7 --no-save --data "${DATA}")
run_battle(undrawn ${common})
run_battle(drawn ${common} --frames "${OUT}/frames")
run_battle(other_seed --scenario "${SCENARIO}" --turns 2 --seed 8 --no-save --data "${DATA}")
expect_turns("${undrawn}" 2)
file(GLOB pictures "${OUT}/frames/*.bmp")
if(NOT pictures)
  message(FATAL_ERROR "the drawn run wrote no pictures into ${OUT}/frames")
endif()
if(NOT undrawn STREQUAL drawn)
  message(FATAL_ERROR "drawing the replays changed the battle\nwithout pictures:\n${undrawn}with pictures:\n${drawn}")
endif()
if(other_seed STREQUAL undrawn)
  message(FATAL_ERROR "seeds 7 and 8 played the same battle:\n${undrawn}")
endif()
message(STATUS "both runs of seed 7 left the same fingerprints, seed 8 others:\n${undrawn}")
