# Run by cmake --install after the program's files are in place. The desktop entry names the
# installed program by its full path, which is known only now (--prefix), so that it starts
# whether or not the prefix's bin/ is on PATH. The desktop's MIME and application databases then
# learn the file type and the entry, when their tools are there; a staged install (DESTDIR)
# leaves that to whoever installs the package.
#
# Set by the install rules: LUMIVAR_DESKTOP_TEMPLATE, LUMIVAR_STAGING_DIR, LUMIVAR_BINDIR and
# LUMIVAR_DATADIR (relative to the prefix, or absolute).

cmake_path(ABSOLUTE_PATH LUMIVAR_BINDIR BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" OUTPUT_VARIABLE bindir)
cmake_path(ABSOLUTE_PATH LUMIVAR_DATADIR BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" OUTPUT_VARIABLE datadir)

# The program as one quoted argument of Exec=: inside the quotes \ " ` $ are escaped with a
# backslash, and every backslash of the value is doubled again as the entry's strings are;
# a % is written twice, since a single one starts a field code.
set(exec "${bindir}/lumivar")
string(REPLACE "\\" "\\\\\\\\" exec "${exec}")
string(REPLACE "\"" "\\\\\"" exec "${exec}")
string(REPLACE "`" "\\\\`" exec "${exec}")
string(REPLACE "$" "\\\\$" exec "${exec}")
string(REPLACE "%" "%%" exec "${exec}")
set(LUMIVAR_EXEC "\"${exec}\"")
configure_file("${LUMIVAR_DESKTOP_TEMPLATE}" "${LUMIVAR_STAGING_DIR}/lumivar.desktop" @ONLY)
file(INSTALL DESTINATION "${datadir}/applications" TYPE FILE FILES "${LUMIVAR_STAGING_DIR}/lumivar.desktop")

if("$ENV{DESTDIR}" STREQUAL "")
  find_program(LUMIVAR_UPDATE_MIME update-mime-database)
  if(LUMIVAR_UPDATE_MIME)
    message(STATUS "Updating the MIME database in ${datadir}/mime")
    execute_process(COMMAND "${LUMIVAR_UPDATE_MIME}" "${datadir}/mime")
  endif()
  find_program(LUMIVAR_UPDATE_DESKTOP update-desktop-database)
  if(LUMIVAR_UPDATE_DESKTOP)
    message(STATUS "Updating the desktop database in ${datadir}/applications")
    execute_process(COMMAND "${LUMIVAR_UPDATE_DESKTOP}" "${datadir}/applications")
  endif()
endif()
