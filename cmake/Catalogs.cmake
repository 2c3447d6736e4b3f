# The translations: gettext catalogs po/<domain>/<language>.po, one domain
# for each thing that speaks to the user (keyloom for keyloom.exe), compiled
# by msgfmt at build time (po/README.md).
#
#   keyloom_catalogs(DOMAIN)
#       makes ${CMAKE_BINARY_DIR}/po/DOMAIN/<language>.mo for every language
#       of po/LINGUAS through the target keyloom-catalogs-DOMAIN, sets
#       KEYLOOM_CATALOGS_DOMAIN to the list <language>=<path of the .mo>, and
#       in the host build registers the test catalogs.DOMAIN
#       (po/check-catalogs.sh): the template holds every string the sources
#       of po/DOMAIN/POTFILES mark, and every catalog translates each of them.

set(KEYLOOM_PO_DIR ${CMAKE_CURRENT_LIST_DIR}/../po)
file(STRINGS ${KEYLOOM_PO_DIR}/LINGUAS linguas REGEX "^[^#]")
string(REPLACE " " ";" KEYLOOM_LANGUAGES "${linguas}")

function(keyloom_catalogs domain)
  find_program(KEYLOOM_MSGFMT msgfmt REQUIRED)
  set(outputs)
  set(catalogs)
  foreach(language ${KEYLOOM_LANGUAGES})
    set(po ${KEYLOOM_PO_DIR}/${domain}/${language}.po)
    set(mo ${CMAKE_BINARY_DIR}/po/${domain}/${language}.mo)
    add_custom_command(OUTPUT ${mo}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/po/${domain}
      COMMAND ${KEYLOOM_MSGFMT} --check --output-file=${mo} ${po}
      DEPENDS ${po}
      COMMENT "Compiling the ${language} catalog of ${domain}"
      VERBATIM)
    list(APPEND outputs ${mo})
    list(APPEND catalogs ${language}=${mo})
  endforeach()
  add_custom_target(keyloom-catalogs-${domain} ALL DEPENDS ${outputs})
  set(KEYLOOM_CATALOGS_${domain} ${catalogs} PARENT_SCOPE)
  if(NOT WIN32)
    add_test(NAME catalogs.${domain} COMMAND bash ${KEYLOOM_PO_DIR}/check-catalogs.sh ${domain})
  endif()
endfunction()
