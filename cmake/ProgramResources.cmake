# The programs' resources: icons made at build time from the one drawing
# tools/resources/keyloom.svg (rsvg-convert for each size, icotool for the
# .ico), the application manifest and the version information.
#
#   keyloom_icons()      once, in tools/: the target keyloom-icons, which makes
#                        ${CMAKE_BINARY_DIR}/icons/keyloom.ico (the programs'
#                        and the installer's icon) and the notification
#                        area's pictures keyloom-composing.ico,
#                        keyloom-off.ico and keyloom-paused.ico
#   keyloom_program_resources(TARGET DESCRIPTION text [ICONS id=file...]
#                             [RCDATA id=file...] [DEPENDS targets...])
#                        gives TARGET its resource script: icon 1, the icons
#                        and raw data named, the manifest and the version

set(KEYLOOM_RESOURCES_DIR ${CMAKE_CURRENT_LIST_DIR}/../tools/resources)
set(KEYLOOM_ICON_DIR ${CMAKE_BINARY_DIR}/icons)
# Every size Windows asks an icon for, from the small icon at 100 % to the
# large tiles; from 96 up they are kept as PNG inside the .ico, the smaller
# ones as bitmaps, which every version of Windows reads.
set(KEYLOOM_ICON_SIZES 16 20 24 32 40 48 64 96 128 256)

function(keyloom_icons)
  find_program(KEYLOOM_RSVG_CONVERT rsvg-convert REQUIRED)
  find_program(KEYLOOM_ICOTOOL icotool REQUIRED)
  set(svg ${KEYLOOM_RESOURCES_DIR}/keyloom.svg)
  # name, the disc's colour, what it carries
  set(pictures
    "keyloom:#1F5FC8:letter"
    "keyloom-composing:#E87A00:letter"
    "keyloom-off:#8C8C8C:letter"
    "keyloom-paused:#5F6E87:pause")
  set(outputs)
  foreach(picture IN LISTS pictures)
    string(REPLACE ":" ";" fields "${picture}")
    list(GET fields 0 name)
    list(GET fields 1 colour)
    list(GET fields 2 mark)
    set(ico ${KEYLOOM_ICON_DIR}/${name}.ico)
    add_custom_command(OUTPUT ${ico}
      COMMAND ${CMAKE_COMMAND} -DSVG=${svg} -DOUT=${ico} -DCOLOUR=${colour} -DMARK=${mark}
        -DRSVG_CONVERT=${KEYLOOM_RSVG_CONVERT} -DICOTOOL=${KEYLOOM_ICOTOOL} "-DSIZES=${KEYLOOM_ICON_SIZES}"
        -P ${KEYLOOM_RESOURCES_DIR}/make-icon.cmake
      DEPENDS ${svg} ${KEYLOOM_RESOURCES_DIR}/make-icon.cmake
      COMMENT "Drawing ${name}.ico"
      VERBATIM)
    list(APPEND outputs ${ico})
  endforeach()
  add_custom_target(keyloom-icons ALL DEPENDS ${outputs})
endfunction()

function(keyloom_program_resources target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DESCRIPTION" "ICONS;RCDATA;DEPENDS")
  get_target_property(output_name ${target} OUTPUT_NAME)
  if(NOT output_name)
    set(output_name ${target})
  endif()
  set(KEYLOOM_RC_NAME ${output_name})
  set(KEYLOOM_RC_FILE ${output_name}.exe)
  set(KEYLOOM_RC_DESCRIPTION "${arg_DESCRIPTION}")
  set(KEYLOOM_RC_ICON ${KEYLOOM_ICON_DIR}/keyloom.ico)
  set(KEYLOOM_RC_MANIFEST ${KEYLOOM_RESOURCES_DIR}/program.manifest)
  math(EXPR minor "${PROJECT_VERSION_MINOR}")
  set(KEYLOOM_RC_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${minor},0,0")
  set(KEYLOOM_RC_EXTRA "")
  set(depends ${KEYLOOM_RC_ICON} ${KEYLOOM_RC_MANIFEST})
  foreach(kind ICON RCDATA)
    foreach(entry IN LISTS arg_${kind}S arg_${kind})
      string(REGEX MATCH "^([^=]+)=(.*)$" _ "${entry}")
      string(APPEND KEYLOOM_RC_EXTRA "${CMAKE_MATCH_1} ${kind} \"${CMAKE_MATCH_2}\"\n")
      list(APPEND depends ${CMAKE_MATCH_2})
    endforeach()
  endforeach()
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${output_name}.rc)
  configure_file(${KEYLOOM_RESOURCES_DIR}/program.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${depends}")
  add_dependencies(${target} keyloom-icons ${arg_DEPENDS})
endfunction()
