# The libraries without window system and GL (foundation, tilemap, script,
# formats) must not be able to include a header of a library above them or
# beside them: each compiles a probe that includes one header of every other
# library with the exact command the build uses for one of its own sources,
# and the probe must fail because the header is not on its include path. The
# headers of the library itself and of the libraries it links must compile,
# so a broken command or a renamed header fails this check instead of
# passing it.
#
#   cmake -DCOMPILE_COMMANDS=<build>/compile_commands.json -DSOURCE_DIR=<source>
#         -DWORK_DIR=<scratch folder> -P check_layers.cmake

cmake_minimum_required(VERSION 3.25)

foreach(var COMPILE_COMMANDS SOURCE_DIR WORK_DIR)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "check_layers.cmake needs -D${var}=...")
    endif()
endforeach()

# library|its folder|one of its headers
set(headers
    "foundation|foundation|foundation/image.h"
    "foundation_gl|foundation/gl|foundation_gl/textures.h"
    "foundation_dialogs|foundation/dialogs|foundation_dialogs/file_dialog.h"
    "foundation_gui|foundation/gui|foundation_gui/gl_view_window.h"
    "foundation_recovery|foundation/recovery|foundation_recovery/recovery_store.h"
    "tolm_version|foundation/version|tolm_version/version.h"
    "tilemap|tilemap|tilemap/tile_map.h"
    "tilemap_gl|tilemap/gl|tilemap_gl/map_textures.h"
    "tilemap_gui|tilemap/gui|tilemap_gui/tile_view.h"
    "script|script|script/script.h"
    "formats|formats|formats/tmx_map.h"
    "tolm_commands|tools/tolm|tolm_commands/map_commands.h"
    "resources|resources|resources/map_editor_resources.h"
    "map_editor_lib|map_editor|map_editor_lib/editor.h"
    "image_handler_core|image_handler/core|image_handler_core/view_rules.h"
    "image_handler_gui|image_handler|image_handler_gui/handler_window.h"
)

# lower library|a source of it|the libraries whose headers it may include
set(lower
    "foundation|foundation/image.cpp|foundation"
    "foundation_recovery|foundation/recovery/recovery_store.cpp|foundation_recovery,foundation"
    "tilemap|tilemap/tile_map.cpp|tilemap,foundation"
    "script|script/script.cpp|script,foundation"
    "formats|formats/tmx_map.cpp|formats,tilemap,foundation"
)

file(READ "${COMPILE_COMMANDS}" json)
string(JSON entries LENGTH "${json}")
math(EXPR last "${entries} - 1")
file(MAKE_DIRECTORY "${WORK_DIR}")

set(failures "")
foreach(row IN LISTS lower)
    string(REPLACE "|" ";" row "${row}")
    list(GET row 0 library)
    list(GET row 1 source)
    list(GET row 2 allowed)
    string(REPLACE "," ";" allowed "${allowed}")

    # The build's own command for the source.
    set(command "")
    foreach(i RANGE ${last})
        string(JSON file GET "${json}" ${i} file)
        if(file STREQUAL "${SOURCE_DIR}/${source}")
            string(JSON command GET "${json}" ${i} command)
            string(JSON directory GET "${json}" ${i} directory)
            break()
        endif()
    endforeach()
    if(command STREQUAL "")
        list(APPEND failures "${library}: no compile command for ${source}")
        continue()
    endif()
    separate_arguments(arguments UNIX_COMMAND "${command}")
    set(probe_command "")
    set(skip FALSE)
    foreach(argument IN LISTS arguments)
        if(skip)
            set(skip FALSE)
        elseif(argument MATCHES "^-(o|c|MF|MT|MQ)$")
            set(skip TRUE)
        elseif(NOT argument MATCHES "^-MM?D$")
            list(APPEND probe_command "${argument}")
        endif()
    endforeach()

    foreach(entry IN LISTS headers)
        string(REPLACE "|" ";" entry "${entry}")
        list(GET entry 0 other)
        list(GET entry 1 folder)
        list(GET entry 2 header)
        if(NOT EXISTS "${SOURCE_DIR}/${folder}/include/${header}")
            list(APPEND failures "${header} is not in ${folder}/include: update this check")
            continue()
        endif()
        set(probe "${WORK_DIR}/${library}_includes_${other}.cpp")
        file(WRITE "${probe}" "#include \"${header}\"\n")
        execute_process(COMMAND ${probe_command} -fsyntax-only "${probe}"
                        WORKING_DIRECTORY "${directory}"
                        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
        string(REPLACE "." "\\." header_pattern "${header}")
        if(other IN_LIST allowed)
            if(NOT result EQUAL 0)
                list(APPEND failures "${library} cannot include ${header}, which it may:\n${output}")
            endif()
        elseif(result EQUAL 0)
            list(APPEND failures "${library} includes ${header} of ${other}, above or beside it")
        elseif(NOT output MATCHES "(${header_pattern}: No such file or directory|'${header_pattern}' file not found)")
            list(APPEND failures "${library}: including ${header} failed for another reason:\n${output}")
        else()
            message(STATUS "${library} cannot include ${header} (${other})")
        endif()
    endforeach()
endforeach()

if(failures)
    string(REPLACE ";" "\n" failures "${failures}")
    message(FATAL_ERROR "${failures}")
endif()
