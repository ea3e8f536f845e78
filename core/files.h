#pragma once
// Reading the game's data files.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// An open data file. A missing file is held open as an empty one.
struct DataFile {
  int handle = -1;   // the file system's handle; -1 when the file is missing and reads as empty
  std::string path;  // the path on this machine
  std::uint64_t position = 0;
};

// Opens a data file by its game name ("gfx\title01.pal"): the backslash is the folder
// separator, and the name is looked up under the current folder and then under the folders of
// SetDataFolders. Files are only read, never created: a missing file reads as empty and one
// line on stderr names it. A missing folder ends the game with "Path not found"; any other
// failure to open ends it naming the file and the reason. Called by the loaders.
DataFile OpenFile(std::string_view name);

// The next `count` bytes from the file's position; bytes past its end read as 0, so the
// result always has `count` bytes. Called by the loaders.
std::vector<std::uint8_t> ReadBytes(DataFile& file, std::size_t count);

// Releases the file. Called by the loaders once they have read what they need.
void Close(DataFile& file);

// Folders searched after the current one, in order (an installed game's own data). Called by
// the command line at start-up, by ResetMachine and by tests.
void SetDataFolders(std::vector<std::string> folders);

// Where OpenFile looks for the data file `name`: its path on this machine, "" when no folder
// holds it (OpenFile then ends the game with "Path not found"). Called by OpenFile and by the
// command line, which keeps the game's outputs off its inputs.
std::string DataPath(std::string_view name);

// The game name mapped to a path relative to a folder: "gfx\ball00.rec" -> "gfx/ball00.rec".
std::string HostPath(std::string_view name);

}  // namespace velmora
