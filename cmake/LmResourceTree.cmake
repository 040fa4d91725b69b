# lm_add_resource_tree(<name> TABLE <table.tsv>)
# A module's Qt resource tree as a static library <name>; its users call Q_INIT_RESOURCE(<name>).
# The table lists every file of the tree (format in scripts/iconbake/IconRecipe.h): files kept in
# the source tree go in as they are, icons are made at build time by lm_iconbake from our own
# SVGs and Lucide's, which scripts/setup keeps in the dependency cache. The generated .qrc is
# written at configure time, so rcc knows every input and only a changed table, SVG or the tool
# itself makes the icons again.

if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(_lm_cache_root "$ENV{XDG_CACHE_HOME}")
else()
    set(_lm_cache_root "$ENV{HOME}/.cache")
endif()
set(LM_LUCIDE_VERSION 1.62.0)
if(NOT LM_LUCIDE_ICON_DIR)
    set(LM_LUCIDE_ICON_DIR "${_lm_cache_root}/lmscreen/icons/lucide-static-${LM_LUCIDE_VERSION}/icons")
endif()

function(lm_add_resource_tree name)
    cmake_parse_arguments(ARG "" "TABLE" "" ${ARGN})
    set(table ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_TABLE})
    set(gen_dir ${CMAKE_CURRENT_BINARY_DIR}/${name})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${table})

    file(STRINGS ${table} lines)
    set(qrc_entries "")
    set(outputs "")
    set(inputs "")
    foreach(line IN LISTS lines)
        string(STRIP "${line}" line)
        if(line STREQUAL "" OR line MATCHES "^#")
            continue()
        endif()
        string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
        list(LENGTH fields count)
        if(NOT count EQUAL 4)
            message(FATAL_ERROR "${table}: expected 4 fields in \"${line}\"")
        endif()
        list(GET fields 0 alias)
        list(GET fields 3 source)
        if(source MATCHES "^file:(.+)$")
            set(file ${CMAKE_CURRENT_SOURCE_DIR}/${CMAKE_MATCH_1})
            if(NOT EXISTS ${file})
                message(FATAL_ERROR "${table}: ${file} does not exist")
            endif()
        else()
            set(file ${gen_dir}/${alias})
            list(APPEND outputs ${file})
            string(REPLACE "+" ";" layers "${source}")
            foreach(layer IN LISTS layers)
                if(layer MATCHES "^lucide:(.+)$")
                    set(svg ${LM_LUCIDE_ICON_DIR}/${CMAKE_MATCH_1}.svg)
                    if(NOT EXISTS ${svg})
                        message(FATAL_ERROR "Icon ${svg} not found: run scripts/setup, which fills the icon cache.")
                    endif()
                    list(APPEND inputs ${svg})
                elseif(layer MATCHES "^own:(.+)$")
                    list(APPEND inputs ${CMAKE_CURRENT_SOURCE_DIR}/icons/src/${CMAKE_MATCH_1}.svg)
                endif()
            endforeach()
        endif()
        string(APPEND qrc_entries "        <file alias=\"${alias}\">${file}</file>\n")
    endforeach()
    list(REMOVE_DUPLICATES inputs)

    add_custom_command(
        OUTPUT ${outputs}
        COMMAND lm_iconbake ${table} ${LM_LUCIDE_ICON_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/icons/src ${gen_dir}
        DEPENDS lm_iconbake ${table} ${inputs}
        COMMENT "Rasterising the icons of ${name}"
        VERBATIM)

    set(qrc ${CMAKE_CURRENT_BINARY_DIR}/${name}.qrc)
    file(CONFIGURE OUTPUT ${qrc}
        CONTENT "<RCC>\n    <qresource prefix=\"/\">\n${qrc_entries}    </qresource>\n</RCC>\n"
        @ONLY)
    qt_add_resources(rcc_sources ${qrc})
    add_library(${name} STATIC ${rcc_sources})
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON AUTOMOC OFF AUTORCC OFF)
    target_link_libraries(${name} PRIVATE Qt6::Core)
endfunction()
