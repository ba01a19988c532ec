# Runs when installing: writes the desktop entry with the installed program's path on its Exec
# line and installs it (DESTDIR honoured, listed in the install manifest like every file).
set(program "${CMAKE_INSTALL_PREFIX}/${zarn_bindir}/zarn-voice")
file(READ "${zarn_desktop_template}" entry)
string(REPLACE "@ZARN_INSTALLED_PROGRAM@" "${program}" entry "${entry}")
get_filename_component(name "${zarn_desktop_template}" NAME)
file(WRITE "${zarn_desktop_staging}/${name}" "${entry}")
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${zarn_datadir}/applications" TYPE FILE
     FILES "${zarn_desktop_staging}/${name}")
