# Copies PREFERRED to DESTINATION when it exists, FALLBACK otherwise; run at
# build time so that the bundled table is picked up as soon as it appears.
if(EXISTS "${PREFERRED}")
  set(source "${PREFERRED}")
else()
  set(source "${FALLBACK}")
endif()
file(COPY_FILE "${source}" "${DESTINATION}" ONLY_IF_DIFFERENT)
