# What the scripts of the battle runners' tests share: their arguments checked,
# one run of the runner whose fingerprints they read back, and the count of
# turns those fingerprints must hold.

# Fails unless every named variable was given (-D on the command line).
function(require_arguments)
  foreach(argument ${ARGN})
    if(NOT DEFINED ${argument})
      message(FATAL_ERROR "${argument} is not given")
    endif()
  endforeach()
endfunction()

# Runs RUNNER with the arguments after `name`, its fingerprints into
# OUT/name.txt and its output into OUT/name.log; fails when it fails, and
# leaves the fingerprints' text in the variable `name`.
function(run_battle name)
  execute_process(COMMAND "${RUNNER}" ${ARGN} --fingerprints "${OUT}/${name}.txt"
                  RESULT_VARIABLE status OUTPUT_FILE "${OUT}/${name}.log" ERROR_FILE "${OUT}/${name}.log")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "battle_run failed (${status}) in the run '${name}'; see ${OUT}/${name}.log")
  endif()
  file(READ "${OUT}/${name}.txt" text)
  set(${name} "${text}" PARENT_SCOPE)
endfunction()

# Fails unless the fingerprints hold exactly `count` turns.
function(expect_turns fingerprints count)
  string(REGEX MATCHALL "turn [0-9]+:" turns "${fingerprints}")
  list(LENGTH turns found)
  if(NOT found EQUAL count)
    message(FATAL_ERROR "expected the fingerprints of ${count} turns, found ${found}:\n${fingerprints}")
  endif()
endfunction()
