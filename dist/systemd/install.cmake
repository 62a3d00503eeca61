# Run by `cmake --install` (and cpack): the logger's unit and the example
# options, with the paths of this installation, into the prefix (under
# DESTDIR when set). Given QUENVO_DIST_SOURCE, QUENVO_DIST_BINARY,
# QUENVO_BINDIR, QUENVO_DATADIR and QUENVO_SYSTEMD_UNIT_DIR.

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

# One folder per destination: two installs from one build may run at once.
string(MD5 destination "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(made "${QUENVO_DIST_BINARY}/systemd/${destination}")
configure_file("${QUENVO_DIST_SOURCE}/systemd/quenvo-log@.service.in" "${made}/quenvo-log@.service" @ONLY)
configure_file("${QUENVO_DIST_SOURCE}/systemd/quenvo-meter.conf.example" "${made}/quenvo-meter.conf.example" @ONLY)
file(INSTALL DESTINATION "${unitdir}" TYPE FILE FILES "${made}/quenvo-log@.service")
file(INSTALL DESTINATION "${QUENVO_EXAMPLE_DIR}" TYPE FILE FILES "${made}/quenvo-meter.conf.example")
