# Rebuilds one Tesseract model without its dictionaries, so that recognition applies no
# language correction (the engine loads the word list whatever its load_*_dawg variables say).
#   cmake -DCOMBINE=combine_tessdata -DSOURCE=fra.traineddata -DOUTPUT=out/fra.traineddata
#         -DWORK=scratch -P make_dictionary_free_model.cmake
foreach(var COMBINE SOURCE OUTPUT WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "make_dictionary_free_model: ${var} is not set")
  endif()
endforeach()

get_filename_component(lang "${SOURCE}" NAME_WE)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

execute_process(COMMAND "${COMBINE}" -u "${SOURCE}" "${WORK}/${lang}."
                RESULT_VARIABLE unpacked OUTPUT_QUIET ERROR_QUIET)
if(NOT unpacked EQUAL 0 OR NOT EXISTS "${WORK}/${lang}.lstm")
  message(FATAL_ERROR "make_dictionary_free_model: cannot unpack ${SOURCE}")
endif()

file(GLOB dictionaries "${WORK}/${lang}.*dawg")
if(dictionaries)
  file(REMOVE ${dictionaries})
endif()

execute_process(COMMAND "${COMBINE}" "${WORK}/${lang}."
                RESULT_VARIABLE combined OUTPUT_QUIET ERROR_QUIET)
if(NOT combined EQUAL 0 OR NOT EXISTS "${WORK}/${lang}.traineddata")
  message(FATAL_ERROR "make_dictionary_free_model: cannot recombine ${lang}")
endif()

get_filename_component(output_dir "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${output_dir}")
file(RENAME "${WORK}/${lang}.traineddata" "${OUTPUT}")
file(REMOVE_RECURSE "${WORK}")
