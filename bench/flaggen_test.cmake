# Runs a benchmark program with Google Benchmark's output flags and checks
# that they are honoured: JSON on standard output that parses, the ratio on
# standard error, and the same JSON in the --benchmark_out file.
#   cmake -DPROGRAMM=<bench program> -DORDNER=<scratch folder> -P flaggen_test.cmake
file(MAKE_DIRECTORY "${ORDNER}")
execute_process(
  COMMAND "${PROGRAMM}" --benchmark_format=json --benchmark_min_time=0.001
          "--benchmark_out=${ORDNER}/aus.json" --benchmark_out_format=json
  OUTPUT_VARIABLE aus ERROR_VARIABLE fehler RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "exit ${rc}: ${fehler}")
endif()
foreach(text IN ITEMS "${aus}" "")
  if(text STREQUAL "")
    file(READ "${ORDNER}/aus.json" text)
  endif()
  string(JSON anzahl ERROR_VARIABLE jfehler LENGTH "${text}" benchmarks)
  if(jfehler OR anzahl LESS 1)
    message(FATAL_ERROR "no JSON with benchmarks (${jfehler}):\n${text}")
  endif()
endforeach()
if(NOT fehler MATCHES "/ [^\n]*: [0-9]+\\.[0-9]+")
  message(FATAL_ERROR "no ratio on standard error:\n${fehler}")
endif()

# The console table keeps the ratio after it on standard output.
execute_process(COMMAND "${PROGRAMM}" --benchmark_min_time=0.001
                OUTPUT_VARIABLE aus RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT aus MATCHES "repeats:5_median.*\n[^\n]*/ [^\n]*: [0-9]+\\.[0-9]+")
  message(FATAL_ERROR "console output without table or ratio:\n${aus}")
endif()
