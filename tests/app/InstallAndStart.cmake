# Installs the build into a scratch prefix as a user would (cmake --install --prefix) and
# starts the installed program from the PATH, offscreen, in a fresh home: the home must be
# seeded from the installed resources, and the desktop entry and icons must be in place.
#   cmake -DBUILD_DIR=... -DSCRATCH=... -P InstallAndStart.cmake
foreach(var BUILD_DIR SCRATCH)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()
file(REMOVE_RECURSE ${SCRATCH})
set(prefix ${SCRATCH}/prefix)
set(home ${SCRATCH}/home)
file(MAKE_DIRECTORY ${home} ${SCRATCH}/run)

execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc}): ${err}")
endif()

foreach(f bin/tarrow bin/tarrow-dataserver share/tarrow/resources/layout/trend.xlay
    share/applications/tarrow.desktop share/icons/hicolor/64x64/apps/tarrow.png
    share/icons/hicolor/128x128/apps/tarrow.png share/icons/hicolor/scalable/apps/tarrow.svg)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()

# The desktop entry starts the program by the name the PATH finds, with the icon of the
# theme, under both names, in the finance category.
file(READ ${prefix}/share/applications/tarrow.desktop entry)
foreach(line "[Desktop Entry]" "Type=Application" "Exec=tarrow" "Icon=tarrow" "Name=Tarrow"
    "Name[zh_CN]=" "Terminal=false")
  string(FIND "${entry}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the desktop entry lacks ${line}")
  endif()
endforeach()
if(NOT entry MATCHES "\nCategories=[^\n]*Finance;")
  message(FATAL_ERROR "the desktop entry is not in the finance category")
endif()
find_program(VALIDATE desktop-file-validate)
if(VALIDATE)
  execute_process(COMMAND ${VALIDATE} ${prefix}/share/applications/tarrow.desktop
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "desktop-file-validate: ${out}")
  endif()
endif()

# A file only the installed resources have: the home is seeded from them, not from the
# source tree the program was built in.
file(WRITE ${prefix}/share/tarrow/resources/installed-marker.txt "installed\n")

# Started as the menu starts it: by name, found on the PATH.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=TARROW_RESOURCES TARROW_HOME=${home}
    XDG_RUNTIME_DIR=${SCRATCH}/run QT_QPA_PLATFORM=offscreen "PATH=${prefix}/bin:$ENV{PATH}"
    sh -c "cd / && tarrow --quit-after-first-paint"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
if(NOT rc EQUAL 0 OR NOT out MATCHES "painted")
  message(FATAL_ERROR "the installed tarrow did not start (${rc}): ${out} ${err}")
endif()
foreach(f installed-marker.txt layout/trend.xlay layout/training.xlay appconfig.xml Sys.xml)
  if(NOT EXISTS ${home}/${f})
    message(FATAL_ERROR "the home was not seeded from the installed resources: ${f} missing")
  endif()
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} -E env "PATH=${prefix}/bin:$ENV{PATH}"
    sh -c "tarrow-dataserver --help"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 20)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the installed tarrow-dataserver does not run (${rc}): ${out} ${err}")
endif()
file(REMOVE_RECURSE ${SCRATCH})
message(STATUS "installed, started and seeded its home from ${prefix}")
