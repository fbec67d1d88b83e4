# Runs a program in a scratch folder and compares its standard output with
# a file of expected text.
#   cmake -DPROGRAMM=<program> -DERWARTET=<file> -DORDNER=<folder> -P ausgabe_test.cmake
file(MAKE_DIRECTORY "${ORDNER}")
execute_process(COMMAND "${PROGRAMM}" WORKING_DIRECTORY "${ORDNER}"
                OUTPUT_VARIABLE aus ERROR_VARIABLE fehler RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "exit ${rc}: ${fehler}")
endif()
file(READ "${ERWARTET}" erwartet)
if(NOT aus STREQUAL erwartet)
  message(FATAL_ERROR "output differs.\n--- expected\n${erwartet}--- got\n${aus}")
endif()
