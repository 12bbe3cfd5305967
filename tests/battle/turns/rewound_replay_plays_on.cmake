# Plays a scenario for three turns twice with the same seed, the second time
# rewinding each turn's replay to 20 s once it has reached the turn's end and
# playing it on from there, as a player's seek buttons do. The runner checks
# the rewound replay (the casualties and the map at 20 s as computed, the end
# on the computed turn's fingerprint); here the two runs must also leave the
# same fingerprints turn by turn: a rewind must never change what the next
# turn does.
# Arguments: RUNNER (battle_run), SCENARIO, DATA (the folder holding Data/),
# OUT (a folder of its own under the test output).
foreach(argument RUNNER SCENARIO DATA OUT)
  if(NOT DEFINED ${argument})
    message(FATAL_ERROR "${argument} is not given")
  endif()
endforeach()
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
set(common --scenario "${SCENARIO}" --turns 3 --seed 7 --no-save --data "${DATA}")
execute_process(COMMAND "${RUNNER}" ${common} --fingerprints "${OUT}/watched_once.txt"
                RESULT_VARIABLE once_status OUTPUT_FILE "${OUT}/watched_once.log" ERROR_FILE "${OUT}/watched_once.log")
execute_process(COMMAND "${RUNNER}" ${common} --seek 20 --fingerprints "${OUT}/rewound.txt"
                RESULT_VARIABLE rewound_status OUTPUT_FILE "${OUT}/rewound.log" ERROR_FILE "${OUT}/rewound.log")
if(NOT once_status EQUAL 0 OR NOT rewound_status EQUAL 0)
  message(FATAL_ERROR "battle_run failed (${once_status} watched once, ${rewound_status} rewound); see ${OUT}")
endif()
file(READ "${OUT}/watched_once.txt" once)
file(READ "${OUT}/rewound.txt" rewound)
string(REGEX MATCHALL "turn [0-9]+:" turns "${rewound}")
list(LENGTH turns turn_count)
if(NOT turn_count EQUAL 3)
  message(FATAL_ERROR "expected the fingerprints of 3 turns, found ${turn_count}:\n${rewound}")
endif()
if(NOT once STREQUAL rewound)
  message(FATAL_ERROR "rewinding the replays changed the battle\nwatched once:\n${once}rewound:\n${rewound}")
endif()
message(STATUS "the rewound replays ended as computed and the battle went on alike:\n${rewound}")
