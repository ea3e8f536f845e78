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
the match itself. The game shows its 320 x 200 screen in a window at 4:3, played on the
keyboard or on game controllers, or runs headless from a script of keys for tests and demos.
Two players on two machines play each other over the network
.RB ( \-\-host ", " \-\-join ),
or online from anywhere by a room code: the host's game opens a room on a rendezvous and shows
its code, such as 7KX\-4QF, and the other player joins by it
.RB ( "\-\-host \-\-online" ", " "\-\-join 7KX\-4QF" ),
with the servers named by
.B \-\-rendezvous
and
.BR \-\-relay .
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
(Escape, no), Start or Back asks to leave the match. The settings file's [pads] gives the
actions buttons of the player's own.
.PP
In the window: Alt+Enter or F11 toggles fullscreen; F12 saves a screenshot as
.I velmora\-YYYYMMDD\-HHMMSS.png
in the current folder.
.SH SCRIPTS
A script, given with
.BR \-\-script ,
is a plain text file of one command a line; a line that starts with
.B #
is a comment. It types keys into the game as a player would and the game plays on from them,
exactly alike on every machine.
.TP
.BI key " K ..."
Types the keys: a printable character, or one of enter, esc, space, tab, backspace, up, down,
left, right, home, end, pgup, pgdn, ins, del, f1 to f10. The key queue holds 15 keys.
.TP
.BI wait " N"
Lets N keyboard polls happen before the next command runs; N is 1 to 2147483648.
.TP
.BI clock " S"
From now on the clock reads S seconds since midnight.
.TP
.BI shot " PATH"
Writes the screen as a 320 x 200 PNG picture.
.TP
.BI dump " PATH"
Writes the game state, the palette and the text grid as JSON.
.PP
A bad line stops the game before it starts, with
.I FILE:LINE:
and what is wrong. A headless game ends at the end of its script; in the window the game goes
on with the keyboard.
.B \-\-record
writes what is typed as such a script, which replays the game exactly.
.SH ENVIRONMENT
.TP
.B VELMORA_DATA_DIR
A folder holding
.IR gfx/ ,
searched after the current folder and before the installed data.
.TP
.B VELMORA_DATA_FALLBACK
When 0, the installed data is not looked for: the game plays only on the
.I gfx/
of the current folder or of
.BR VELMORA_DATA_DIR .
.TP
.B VELMORA_NET_SILENCE_MS
In network play, how many milliseconds without a word from the other machine end the game
(10000 unless set).
.TP
.B VELMORA_RENDEZVOUS
The rendezvous of a game online when
.B \-\-rendezvous
does not name one, such as mqtt://rooms.example.org, or mqtts://rooms.example.org over TLS
(the broker's certificate checked against the machine's trusted authorities, which OpenSSL's
SSL_CERT_FILE and SSL_CERT_DIR change).
.TP
.B VELMORA_RELAY
The relay of a game online when
.B \-\-relay
does not name one (turn://USER:PASS@HOST[:PORT]).
.TP
.B SDL_VIDEODRIVER
Read by the window's library, SDL: which video driver the window uses.
.SH FILES
.TP
.I gfx/
title01.pal, palette.pal, title01.rec, butt01.rec to butt04.rec, ball00.rec; the window's
icon in gfx/icons/. Looked for in the current folder, then in
.BR VELMORA_DATA_DIR ,
then in the data the game was installed with
.RI ( /usr/share/velmora/gfx/
for the packaged game).
.TP
.I velmora\-YYYYMMDD\-HHMMSS.png
A screenshot (F12 in the window), written in the current folder.
.TP
.I $XDG_CONFIG_HOME/velmora/velmora.ini
The settings
.RI ( ~/.config/velmora/velmora.ini
when XDG_CONFIG_HOME is not set): the long options' names with their values, in sections
[window] and [play], and the players' and menus' actions with keys of the player's own in
[keys] and game controller buttons in [pads] (SDL's names: a, b, x, y, back, start,
leftshoulder, dpup, ...), and in [net] the rendezvous of a game online (the relay, whose
address carries a password, is not kept there); a switch the file turns on, the command line turns off
.RB ( \-\-no\-fullscreen ", ...)."
The command line overrides the file, and
.B \-\-write\-settings
writes the settings in force there. Headless runs read it only when
.B \-\-settings
names it.
.TP
.IR velmora\-desync\-POLL.json ", " velmora\-desync\-POLL.png ", " velmora\-desync\-POLL.txt
Written in the current folder when the two games of network play differ: a dump of the game,
the screen as a picture, and the keys of both players as a script, which replays to the same
poll.
.PP
The files of
.BR \-\-script ,
.BR \-\-record ,
.B shot
and
.B dump
are the ones named. Every file the game writes appears whole or not at all: it is written to
a temporary file beside it,
.IR .NAME.XXXXXX ,
and renamed when complete.
.SH EXIT STATUS
.TP
.B 0
The game ended through its farewell screen, its window was closed (or the game was asked to
end by a signal while in the window), or a headless script ran to its end.
.TP
.B 1
The game could not start (no display, no data folder), or network play ended early: the other
player left or fell silent, or the two copies differ in version or data. Online also: no open
room has the code (mistyped, expired or already joined), the room is already playing, nobody
joined the host's room in 10 minutes, or the other player could not be reached.
.TP
.B 2
A bad option or script line, or an output the game refuses to write (the script itself, a
data file, a missing folder), found before the game starts.
.TP
.B 3
In network play, the two games came to differ; both write the files above.
.TP
.B 128 + N
A headless game ended by signal N at its next poll, its files complete: 130 for Ctrl+C
(SIGINT), 143 for SIGTERM, 129 for SIGHUP, 131 for SIGQUIT.
.SH SEE ALSO
The README of the game,
.IR /usr/share/doc/velmora/README.md ,
on scripts, network play, the web page and the Debian package.
)";
  return page;
}

}  // namespace velmora
