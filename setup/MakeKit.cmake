# Assembles the installable kit (cmake -P): the installer, and beside it the "payload" folder that
# it installs. Called by the lmScreenSetup_kit target only when one of its inputs changed.
#   KIT_DIR    the kit folder, made afresh
#   SETUP      the installer program
#   FILES      "source>name" pairs separated by '|': files of the payload, under their names
#   OCR_DIR    optional: the text-recognition runtime and models, copied as the "ocr" folder
#   STRIP      optional: the strip program; debugging sections are left out of the kit's copies
#   LIST       the file that receives the payload's files, one relative path a line: the update
#              package is made from this list, never from whatever lies in the folder

foreach(required KIT_DIR SETUP FILES LIST)
    if(NOT DEFINED ${required} OR "${${required}}" STREQUAL "")
        message(FATAL_ERROR "MakeKit.cmake: ${required} is not set")
    endif()
endforeach()

set(payload "${KIT_DIR}/payload")
file(REMOVE_RECURSE "${KIT_DIR}")
file(MAKE_DIRECTORY "${payload}")

function(kit_copy source destination)
    if(NOT EXISTS "${source}")
        message(FATAL_ERROR "MakeKit.cmake: ${source} does not exist")
    endif()
    # A link in the build tree becomes a plain file of its target in the kit.
    file(COPY_FILE "${source}" "${destination}")
    file(READ "${source}" magic LIMIT 4 HEX)
    if(STRIP AND magic STREQUAL "7f454c46")
        execute_process(COMMAND "${STRIP}" --strip-debug "${destination}" RESULT_VARIABLE stripped)
        if(NOT stripped EQUAL 0)
            message(FATAL_ERROR "MakeKit.cmake: could not strip ${destination}")
        endif()
    endif()
endfunction()

kit_copy("${SETUP}" "${KIT_DIR}/lmScreenSetup")
string(REPLACE "|" ";" pairs "${FILES}")
foreach(pair IN LISTS pairs)
    string(REPLACE ">" ";" parts "${pair}")
    list(GET parts 0 source)
    list(GET parts 1 name)
    kit_copy("${source}" "${payload}/${name}")
    list(APPEND payload_files "${name}")
endforeach()

if(OCR_DIR AND IS_DIRECTORY "${OCR_DIR}")
    file(GLOB_RECURSE ocr_files RELATIVE "${OCR_DIR}" "${OCR_DIR}/*")
    foreach(relative IN LISTS ocr_files)
        get_filename_component(folder "${payload}/ocr/${relative}" DIRECTORY)
        file(MAKE_DIRECTORY "${folder}")
        kit_copy("${OCR_DIR}/${relative}" "${payload}/ocr/${relative}")
        list(APPEND payload_files "ocr/${relative}")
    endforeach()
endif()

list(JOIN payload_files "\n" listed)
file(WRITE "${LIST}" "${listed}\n")
