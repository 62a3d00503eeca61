# Run by `cmake --install` (and cpack): the logger's unit and the example
# options, with the paths of this installation, into the prefix (under
# DESTDIR when set). Given QUENVO_DIST_SOURCE, QUENVO_BINDIR, QUENVO_DATADIR
# and QUENVO_SYSTEMD_UNIT_DIR. Made right at their destination: the installer
# may not write in the build folder (a build installed by another user), nor
# should it leave files there that the builder cannot remove (sudo).

function(quenvo_installed_path out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

quenvo_installed_path(bindir "${QUENVO_BINDIR}")
quenvo_installed_path(datadir "${QUENVO_DATADIR}")
quenvo_installed_path(unitdir "${QUENVO_SYSTEMD_UNIT_DIR}")
set(QUENVO_LOGGER "${bindir}/quenvo-log")
set(QUENVO_EXAMPLE_DIR "${datadir}/quenvo")

foreach(made IN ITEMS "${unitdir}/quenvo-log@.service" "${QUENVO_EXAMPLE_DIR}/quenvo-meter.conf.example")
  get_filename_component(name "${made}" NAME)
  set(destination "$ENV{DESTDIR}${made}")
  message(STATUS "Installing: ${destination}")
  configure_file("${QUENVO_DIST_SOURCE}/systemd/${name}.in" "${destination}" @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${destination}")
endforeach()
