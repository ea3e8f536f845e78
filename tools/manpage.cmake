# Makes the man page from the game's own --help text, so the two never disagree.
#   cmake -DVELMORA=path/to/velmora -DOUT=velmora.6 -P manpage.cmake
execute_process(COMMAND ${VELMORA} --help OUTPUT_VARIABLE help RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "velmora --help failed: ${result}")
endif()
execute_process(COMMAND ${VELMORA} --version OUTPUT_VARIABLE version)
string(STRIP "${version}" version)
# roff treats a leading dot or quote and every backslash specially.
string(REPLACE "\\" "\\e" help "${help}")
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
file(WRITE ${OUT} ".TH VELMORA 6 \"\" \"${version}\" \"Games\"
.SH NAME
velmora \\- a two-paddle ball game for one or two players
.SH SYNOPSIS
.B velmora
[\\fIOPTIONS\\fR]
.SH DESCRIPTION
One player plays against the computer, or two players share one keyboard. The game reads its
pictures and palettes from the folder gfx below the current folder, or else from the data it
was installed with.
.SH OPTIONS
.nf
${help}
.fi
.SH FILES
.TP
.I gfx/
title01.pal, palette.pal, title01.rec, butt01.rec to butt04.rec, ball00.rec
")
