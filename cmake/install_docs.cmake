# Installs the README, the documents of docs/ and the manual page as they
# read once installed: the scripts by their installed names, and the links
# that lead out of the source tree's layout to where the files now stand.
#   QV_SRC: the source tree; QV_DOC, QV_MAN: the installed folders.
function(qv_install_text from to)
  file(READ "${from}" text)
  get_filename_component(name "${from}" NAME)
  if(name STREQUAL "README.md")
    string(REPLACE "[docs/scene-format.md](docs/scene-format.md)" "[scene-format.md](scene-format.md)"
           text "${text}")
    string(REPLACE "](docs/scene-format.md" "](scene-format.md" text "${text}")
    string(REPLACE "[docs/qvdraw.1](docs/qvdraw.1) (`man -l docs/qvdraw.1`)" "`man qvdraw`" text "${text}")
    string(REPLACE "](docs/pictures/" "](pictures/" text "${text}")
  elseif(name STREQUAL "scene-format.md")
    string(REPLACE "[scripts/overlay.sh](../scripts/overlay.sh)" "`qvdraw-overlay`" text "${text}")
    string(REPLACE "](../examples/" "](examples/" text "${text}")
    string(REPLACE "](../README.md" "](README.md" text "${text}")
  endif()
  string(REPLACE "scripts/frames.sh" "qvdraw-frames" text "${text}")
  string(REPLACE "scripts/overlay.sh" "qvdraw-overlay" text "${text}")
  set(dest "$ENV{DESTDIR}${to}")
  message(STATUS "Installing: ${dest}/${name}")
  file(WRITE "${dest}/${name}" "${text}")
endfunction()

file(MAKE_DIRECTORY "$ENV{DESTDIR}${QV_DOC}" "$ENV{DESTDIR}${QV_MAN}/man1")
qv_install_text("${QV_SRC}/README.md" "${QV_DOC}")
file(GLOB docs "${QV_SRC}/docs/*.md")
foreach(f IN LISTS docs)
  qv_install_text("${f}" "${QV_DOC}")
endforeach()
qv_install_text("${QV_SRC}/docs/qvdraw.1" "${QV_MAN}/man1")
