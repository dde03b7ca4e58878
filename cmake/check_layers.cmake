# cmake -DSOURCE_DIR=top -DFOLDERS=a,b,... -P check_layers.cmake
# Checks that the sources of each folder of the class library (classes/) include only folders listed
# before it (FOLDERS is the top-level TERVANE_FOLDERS, lowest first), apart from the exceptions below;
# prints each include that points up and fails when there is one. A folder's sources are its own
# files, not its subfolders'. An include names the folder of its directory, relative to classes/ or
# to the top; one in no listed folder (tests/, the build folder's generated files) is not checked.

# Kept exceptions, "folder|include prefix", each with its reason (docs/layers.md lists them too).
set(EXCEPTIONS
  # A game object has its player and its group, and a player makes, holds and steps game objects.
  "classes/game/objects|game/players/"
  # A game object makes its effects from the particle-effect source library, and the library's
  # lightning effect runs the state of its owner object.
  "classes/game/objects|game/render/pfx.h"
)

string(REPLACE "," ";" FOLDERS "${FOLDERS}")
set(I 0)
foreach(FOLDER IN LISTS FOLDERS)
  set("LAYER_${FOLDER}" ${I})
  math(EXPR I "${I} + 1")
endforeach()

set(FAULTS 0)
foreach(FOLDER IN LISTS FOLDERS)
  if(NOT FOLDER MATCHES "^classes/")
    continue()
  endif()
  set(OWN ${LAYER_${FOLDER}})
  file(GLOB FILES ${SOURCE_DIR}/${FOLDER}/*.h ${SOURCE_DIR}/${FOLDER}/*.cpp)
  foreach(FILE IN LISTS FILES)
    file(STRINGS ${FILE} LINES REGEX "^#include \"")
    foreach(LINE IN LISTS LINES)
      string(REGEX REPLACE "^#include \"([^\"]*)\".*" "\\1" INCLUDE "${LINE}")
      get_filename_component(DIR ${INCLUDE} DIRECTORY)
      set(ABOVE "")
      foreach(CANDIDATE "classes/${DIR}" "${DIR}")
        if(DEFINED "LAYER_${CANDIDATE}" AND LAYER_${CANDIDATE} GREATER OWN)
          set(ABOVE ${CANDIDATE})
        endif()
      endforeach()
      if(NOT ABOVE)
        continue()
      endif()
      set(KEPT FALSE)
      foreach(EXCEPTION IN LISTS EXCEPTIONS)
        string(REPLACE "|" ";" PAIR "${EXCEPTION}")
        list(GET PAIR 0 FROM)
        list(GET PAIR 1 TO)
        string(FIND "${INCLUDE}" "${TO}" AT)
        if(FROM STREQUAL FOLDER AND AT EQUAL 0)
          set(KEPT TRUE)
        endif()
      endforeach()
      if(NOT KEPT)
        file(RELATIVE_PATH NAME ${SOURCE_DIR} ${FILE})
        message("${NAME}: includes \"${INCLUDE}\" of ${ABOVE}, a layer above ${FOLDER}")
        math(EXPR FAULTS "${FAULTS} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()
if(FAULTS GREATER 0)
  message(FATAL_ERROR "${FAULTS} includes point to a layer above their folder (the order is TERVANE_FOLDERS)")
endif()
