# Two copies of the game play a network battle over loopback: the host takes a
# free port and hands it to the joining copy through a pipe, both play the
# scenario for three one-minute turns, and both must leave the same
# fingerprint at every turn's pause (where frames stepped while the pause
# holds move nothing on either copy: the runner fails otherwise), the same
# orders of the joining side (given there, carried out by the host) and the
# same results after the battle ended by agreement.
# Arguments: RUNNER (battle_net_run), SCENARIO, DATA (the folder holding Data/),
# OUT (a folder of its own under the test output); JOIN_ARGS, optional, more
# arguments of the joining copy (--together: it ends its set-up without
# waiting for the host's).
include("${CMAKE_CURRENT_LIST_DIR}/../support/battle_runs.cmake")
require_arguments(RUNNER SCENARIO DATA OUT)
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
# One pipe: the host's first line of output is its port, read by the joining
# copy. The ceiling only guards against a hang; the copies wait for each other's
# messages, never for a time.
execute_process(
  COMMAND "${RUNNER}" --host 0 --scenario "${SCENARIO}" --turns 3 --data "${DATA}"
          --fingerprints "${OUT}/host.fingerprints" --results "${OUT}/host.results"
  COMMAND "${RUNNER}" --join - ${JOIN_ARGS} --data "${DATA}"
          --fingerprints "${OUT}/join.fingerprints" --results "${OUT}/join.results"
  RESULTS_VARIABLE statuses
  OUTPUT_FILE "${OUT}/join.out"
  ERROR_FILE "${OUT}/both.log"
  TIMEOUT 1500)
if(NOT statuses STREQUAL "0;0")
  message(FATAL_ERROR "the copies ended with ${statuses} (host; joining copy); see ${OUT}/both.log")
endif()
foreach(what fingerprints results)
  file(READ "${OUT}/host.${what}" host_${what})
  file(READ "${OUT}/join.${what}" join_${what})
endforeach()
string(REGEX MATCHALL "turn [0-9]+ at [0-9]+ ms:" turns "${host_fingerprints}")
list(LENGTH turns turn_count)
string(REGEX MATCHALL "turn [0-9]+ at [0-9]+ ms:" join_turns "${join_fingerprints}")
list(LENGTH join_turns join_turn_count)
if(NOT turn_count EQUAL 3 OR NOT join_turn_count EQUAL 3)
  message(FATAL_ERROR "expected the fingerprints of 3 turns from each copy:\nhost:\n${host_fingerprints}joining copy:\n${join_fingerprints}")
endif()
# The time of each pause and every part of the fingerprint must be the same on
# both, turn by turn, but for the parts known to differ between host and client
# (the table beside the fingerprint, tools/battle_net_run.cpp's
# --compare-fingerprints): those are shown as known.
execute_process(COMMAND "${RUNNER}" --compare-fingerprints "${OUT}/host.fingerprints" "${OUT}/join.fingerprints"
                RESULT_VARIABLE parts_status OUTPUT_VARIABLE parts)
if(NOT parts_status EQUAL 0)
  message(FATAL_ERROR "the copies' fingerprints differ:\n${parts}host:\n${host_fingerprints}joining copy:\n${join_fingerprints}")
endif()
# Every soldier stands where the host has him within the step in which the
# journal carries positions, with the same wounds.
execute_process(COMMAND "${RUNNER}" --compare "${OUT}/host.fingerprints.soldiers" "${OUT}/join.fingerprints.soldiers"
                OUTPUT_VARIABLE soldiers)
if(NOT soldiers MATCHES "the same soldiers; 0 in other states, 0 with other wounds, 0 further apart")
  message(FATAL_ERROR "the soldiers differ between the copies:\n${soldiers}")
endif()
if(NOT host_results MATCHES "orders given:\nteam [0-9]+: [0-9]")
  message(FATAL_ERROR "the host carried out no order of the joining side:\n${host_results}")
endif()
if(NOT host_results MATCHES "ended at")
  message(FATAL_ERROR "the battle did not end by agreement:\n${host_results}")
endif()
if(NOT host_results STREQUAL join_results)
  message(FATAL_ERROR "the copies differ in orders or results\nhost:\n${host_results}joining copy:\n${join_results}")
endif()
# The parts known to differ are shown, not failed.
if(NOT host_fingerprints STREQUAL join_fingerprints)
  message(WARNING "the fingerprints differ in known parts only:\n${parts}"
                  "host:\n${host_fingerprints}joining copy:\n${join_fingerprints}${soldiers}")
endif()
message(STATUS "both copies agree over three turns:\n${parts}${host_results}")
