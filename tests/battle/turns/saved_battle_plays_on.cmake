# Plays a scenario for three turns twice with one seed: once straight through,
# once saving the battle after every turn, loading it into a fresh battle and
# playing on with the loaded one. The fingerprints each computed turn left must
# be the same: a saved and loaded battle plays on exactly as one never saved.
# Arguments: RUNNER (battle_run), SCENARIO, DATA (the folder holding Data/),
# OUT (a folder of its own under the test output).
include("${CMAKE_CURRENT_LIST_DIR}/../../support/battle_runs.cmake")
require_arguments(RUNNER SCENARIO DATA OUT)
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
set(common --scenario "${SCENARIO}" --turns 3 --seed 7 --data "${DATA}")
run_battle(never_saved ${common} --no-save)
run_battle(saved_each_turn ${common} --load-as-saved)
expect_turns("${never_saved}" 3)
if(NOT never_saved STREQUAL saved_each_turn)
  message(FATAL_ERROR "the battle saved and loaded after each turn played on differently\n"
                      "never saved:\n${never_saved}saved each turn:\n${saved_each_turn}")
endif()
message(STATUS "the battle saved after each turn played on as the one never saved:\n${never_saved}")
