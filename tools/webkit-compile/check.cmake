# Runs webkit-compile on one rule list and checks WebKit's verdict.
#
#   cmake -DTOOL=<webkit-compile> -DEXPECT=accept|reject|usage
#         [-DINPUT=<file.json>]                 # the list to compile, or
#         [-DPRODUCER=<command;arg;...>]        # a command whose standard output is the list
#         [-DREPEAT_RULE=<json object> -DREPEAT_COUNT=<n> -DWORK_FILE=<path>]
#                                               # or a list of n copies of one rule
#         [-DARGS=<arg;...>]                    # or these arguments as they are
#         [-DMESSAGE=<line>]                    # exact "rejected: ..." line expected
#         [-DDETAIL=<line>]                     # a line WebKit must write to standard error
#         -P check.cmake
#
# With PRODUCER the two commands run as a pipe and the producer must succeed
# too, so a converter crash cannot pass for an accepted list.
cmake_minimum_required(VERSION 3.25)

foreach(required TOOL EXPECT)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "check.cmake: ${required} is not set")
  endif()
endforeach()
if(EXPECT STREQUAL "accept")
  set(expected_code 0)
elseif(EXPECT STREQUAL "reject")
  set(expected_code 1)
elseif(EXPECT STREQUAL "usage")
  set(expected_code 2)
else()
  message(FATAL_ERROR "check.cmake: EXPECT must be accept, reject or usage, not '${EXPECT}'")
endif()

if(DEFINED REPEAT_RULE)
  if(NOT DEFINED REPEAT_COUNT OR NOT DEFINED WORK_FILE)
    message(FATAL_ERROR "check.cmake: REPEAT_RULE needs REPEAT_COUNT and WORK_FILE")
  endif()
  math(EXPR leading "${REPEAT_COUNT} - 1")
  string(REPEAT "${REPEAT_RULE}," ${leading} body)
  file(WRITE "${WORK_FILE}" "[${body}${REPEAT_RULE}]\n")
  set(INPUT "${WORK_FILE}")
endif()

if(DEFINED PRODUCER)
  execute_process(COMMAND ${PRODUCER} COMMAND "${TOOL}" -
    RESULTS_VARIABLE codes OUTPUT_VARIABLE out ERROR_VARIABLE err)
  list(GET codes 0 producer_code)
  list(GET codes 1 code)
  if(NOT producer_code STREQUAL "0")
    message(FATAL_ERROR "producer failed (${producer_code}): ${PRODUCER}\n${err}")
  endif()
elseif(DEFINED INPUT)
  execute_process(COMMAND "${TOOL}" "${INPUT}"
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
elseif(DEFINED ARGS)
  execute_process(COMMAND "${TOOL}" ${ARGS}
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
else()
  message(FATAL_ERROR "check.cmake: give INPUT, PRODUCER, REPEAT_RULE or ARGS")
endif()

string(STRIP "${out}" out)
message(STATUS "webkit-compile: ${out}")
if(err)
  message(STATUS "standard error:\n${err}")
endif()

if(NOT code STREQUAL "${expected_code}")
  message(FATAL_ERROR "expected WebKit to ${EXPECT} the list (exit ${expected_code}), got exit ${code}: ${out}")
endif()
if(EXPECT STREQUAL "accept" AND NOT out MATCHES "^ok [0-9]+ bytes$")
  message(FATAL_ERROR "expected \"ok <N> bytes\", got\n  ${out}")
endif()
if(DEFINED MESSAGE AND NOT out STREQUAL MESSAGE)
  message(FATAL_ERROR "expected output\n  ${MESSAGE}\ngot\n  ${out}")
endif()
if(DEFINED DETAIL)
  string(FIND "${err}" "${DETAIL}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "expected WebKit to write\n  ${DETAIL}\non standard error")
  endif()
endif()
