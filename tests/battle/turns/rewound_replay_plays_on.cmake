# Plays a scenario for three turns twice with the same seed, the second time
# rewinding each turn's replay to 20 s once it has reached the turn's end and
# playing it on from there, as a player's seek buttons do. The runner checks
# the rewound replay (the casualties and the map at 20 s as computed, the end
# on the computed turn's fingerprint); here the two runs must also leave the
# same fingerprints turn by turn: a rewind must never change what the next
# turn does.
# Arguments: RUNNER (battle_run), SCENARIO, DATA (the folder holding Data/),
# OUT (a folder of its own under the test output).
include("${CMAKE_CURRENT_LIST_DIR}/../../support/battle_runs.cmake")
require_arguments(RUNNER SCENARIO DATA OUT)
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
set(common --scenario "${SCENARIO}" --turns 3 --seed 7 --no-save --data "${DATA}")
run_battle(watched_once ${common})
run_battle(rewound ${common} --seek 20)
expect_turns("${rewound}" 3)
if(NOT watched_once STREQUAL rewound)
  message(FATAL_ERROR "rewinding the replays changed the battle\nwatched once:\n${watched_once}rewound:\n${rewound}")
endif()
message(STATUS "the rewound replays ended as computed and the battle went on alike:\n${rewound}")
