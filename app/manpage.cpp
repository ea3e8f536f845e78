#include "app/manpage.h"

namespace velmora {

std::string RoffText(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";  // a minus sign, so options can be searched for and copied
    } else {
      out += c;
    }
  }
  // A dot or quote that starts a line would be read as a request.
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

std::string ManPage(std::string_view version, const std::vector<OptionDoc>& options) {
  // The first line asks man to run the key table through tbl.
  std::string page = "'\\\" t\n";
  page += ".TH VELMORA 6 \"\" \"" + std::string(version) + "\" \"Games\"\n";
  page += R"(.SH NAME
velmora \- a two\-paddle ball game for one or two players
.SH SYNOPSIS
.B velmora
.RI [ OPTIONS ]
.SH DESCRIPTION
One player plays against the computer, or two players share one keyboard. A title menu leads
to a difficulty screen (one player), a rounds screen before every match, a controls screen and
the match itself. The game shows its 320 x 200 screen in a window at 4:3, or runs headless
from a script of keys for tests and demos.
.PP
The game reads its pictures and palettes from the folder
.I gfx
below the current folder, or else from the data it was installed with.
.SH OPTIONS
)";
  for (const OptionDoc& option : options) {
    // The option in bold, its argument in italics.
    if (option.argument.empty()) {
      page += ".TP\n.B " + RoffText(option.names) + "\n";
    } else {
      page +=
          ".TP\n.BI \"" + RoffText(option.names) + " \" \"" + RoffText(option.argument) + "\"\n";
    }
    std::string sentence = option.description;
    if (!sentence.empty() && sentence.back() != '.') sentence += '.';
    page += RoffText(sentence) + "\n";
  }
  page += R"(.SH KEYS
.TS
l l l.
	Player 1	Player 2
move up	A	Up arrow
move down	Z	Down arrow
stop	X	End
serve	S	\e
.TE
.PP
A direction key starts the paddle, turns it round, or stops it when it already moves that way.
A held key acts once, as a tap does (see
.BR \-\-key\-repeat ).
Player 2 also serves with the key where a US keyboard has the backslash, whatever it types
(# on a German keyboard, * on a French one).
Escape asks whether to leave the match; Pause pauses it, and so does switching to another
window (see
.BR \-\-no\-pause\-on\-focus\-loss ).
Menus: Up, Down, Enter.
.PP
In the window, game controllers play too: the first pad is player 1's, the second player 2's;
the D\-pad or left stick moves, A serves (Enter on menus, yes at the exit question), B stops
(Escape, no), Start or Back asks to leave the match.
.PP
In the window: Alt+Enter or F11 toggles fullscreen; F12 saves a screenshot as
.I velmora\-YYYYMMDD\-HHMMSS.png
in the current folder.
.SH ENVIRONMENT
.TP
.B VELMORA_DATA_DIR
A folder holding
.IR gfx/ ,
searched after the current folder and before the installed data.
.SH FILES
.TP
.I gfx/
title01.pal, palette.pal, title01.rec, butt01.rec to butt04.rec, ball00.rec; the window's
icon in gfx/icons/.
.SH EXIT STATUS
0 when the game ends through its farewell screen, the window is closed or the game is
interrupted; 1 when it cannot start (no display, missing data folder); 2 for a bad option or
script line.
)";
  return page;
}

}  // namespace velmora
