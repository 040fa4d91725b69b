# Keeps the kit's "payload" folder to what MakeKit.cmake put there (cmake -P), at every build of
# the kit: the program in it keeps its settings beside itself when it is started there, and an
# installation made from the kit must never carry one user's settings ("config/") or logs.
#   KIT_DIR    the kit folder
#   LIST       the payload's files, as MakeKit.cmake wrote them

cmake_minimum_required(VERSION 3.25)

if(NOT EXISTS "${LIST}" OR NOT IS_DIRECTORY "${KIT_DIR}/payload")
    return()
endif()
file(STRINGS "${LIST}" listed)
file(GLOB_RECURSE present LIST_DIRECTORIES true RELATIVE "${KIT_DIR}/payload" "${KIT_DIR}/payload/*")
foreach(relative IN LISTS present)
    if(relative IN_LIST listed)
        continue()
    endif()
    # A folder stays when it holds a listed file.
    set(holds_listed FALSE)
    foreach(file IN LISTS listed)
        string(FIND "${file}" "${relative}/" at)
        if(at EQUAL 0)
            set(holds_listed TRUE)
            break()
        endif()
    endforeach()
    if(NOT holds_listed AND (EXISTS "${KIT_DIR}/payload/${relative}" OR IS_SYMLINK "${KIT_DIR}/payload/${relative}"))
        message(STATUS "Leaving ${relative} out of the kit: no build output")
        file(REMOVE_RECURSE "${KIT_DIR}/payload/${relative}")
    endif()
endforeach()
