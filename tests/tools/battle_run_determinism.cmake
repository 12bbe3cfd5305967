# One seed gives one battle: the battle runner plays the village twice with the
# same seed and once with another, and the turns' state fingerprints must agree
# for the first two and differ for the third.
#   cmake -DRUNNER=<battle_run> -DDATA=<build folder> -DOUT=<folder> -P battle_run_determinism.cmake
foreach(var RUNNER DATA OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "battle_run_determinism: ${var} is not set")
  endif()
endforeach()
file(MAKE_DIRECTORY "${OUT}")

function(play seed file)
  execute_process(
    COMMAND "${RUNNER}" --scenario "village farmland" --turns 2 --seed ${seed} --no-save
            --data "${DATA}" --fingerprints "${OUT}/${file}"
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "battle_run (seed ${seed}) failed (${status}):\n${out}\n${err}")
  endif()
endfunction()

play(7 seed7_first.txt)
play(7 seed7_second.txt)
play(8 seed8.txt)
file(READ "${OUT}/seed7_first.txt" first)
file(READ "${OUT}/seed7_second.txt" second)
file(READ "${OUT}/seed8.txt" other)
if(first STREQUAL "")
  message(FATAL_ERROR "battle_run wrote no fingerprints")
endif()
if(NOT first STREQUAL second)
  message(FATAL_ERROR "the same seed gave two battles:\n${first}\n--- against ---\n${second}")
endif()
if(first STREQUAL other)
  message(FATAL_ERROR "seeds 7 and 8 gave the same battle:\n${first}")
endif()
message(STATUS "seed 7 twice alike, seed 8 apart:\n${first}")
