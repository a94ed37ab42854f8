# The house reads top-down: a caller includes the store's area it uses, never the whole
# store; the store includes no service and no screen; the sync rows reach only the sync code.
#   cmake -DSOURCES=<folder holding src/> -P inclusions.cmake
# Prints each include that breaks a rule and fails when there is one.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCES)
  message(FATAL_ERROR "SOURCES manquant")
endif()

file(GLOB_RECURSE fichiers RELATIVE "${SOURCES}" "${SOURCES}/src/*.cpp" "${SOURCES}/src/*.h")
list(SORT fichiers)
set(fautes 0)
foreach(fichier IN LISTS fichiers)
  file(STRINGS "${SOURCES}/${fichier}" inclusions REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(ligne IN LISTS inclusions)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" inclus "${ligne}")
    set(faute "")
    if(fichier MATCHES "^src/database/")
      if(inclus MATCHES "^(services|screens)/")
        set(faute "le magasin n'inclut ni service ni écran")
      endif()
    else()
      if(inclus STREQUAL "database/database_helper.h")
        set(faute "inclure l'aire du magasin utilisée (database/magasin_<aire>.h)")
      endif()
      if(inclus STREQUAL "database/sync_lignes.h" AND NOT fichier MATCHES "^src/services/sync_")
        set(faute "les lignes de synchronisation ne servent qu'au code de synchronisation")
      endif()
    endif()
    if(faute)
      message("${fichier}: ${inclus} : ${faute}")
      math(EXPR fautes "${fautes} + 1")
    endif()
  endforeach()
endforeach()

if(fautes GREATER 0)
  message(FATAL_ERROR "${fautes} inclusion(s) hors des règles")
endif()
message("Inclusions conformes (${SOURCES}/src)")
