# The package's changelog names the version being built in its newest entry,
# which must be the project's version, in the form dpkg reads:
#   qtx750-programmer (VERSION) DISTRIBUTION; urgency=...
# cmake -DCHANGELOG=FILE -DVERSION=X.Y.Z.W -P check-changelog.cmake
file(READ ${CHANGELOG} text)
string(REGEX MATCH "^[^\n]*" first "${text}")
if(NOT first MATCHES "^qtx750-programmer \\(([^)]+)\\) [a-z-]+; urgency=[a-z]+$")
    message(FATAL_ERROR "${CHANGELOG}: the first line is not a changelog entry's heading: ${first}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
    message(FATAL_ERROR "${CHANGELOG}: the newest entry is for ${CMAKE_MATCH_1}, but the project is at ${VERSION}: add an entry for ${VERSION}")
endif()
message(STATUS "${CHANGELOG} starts with the entry for ${VERSION}")
