#pragma once

#include <string>
#include <vector>

namespace tarnis {

// The help file that belongs to a program file: its extension replaced by "hlp"
// ("/opt/tool.exe" gives "/opt/tool.hlp"), or ".hlp" appended when the name has none.
// GBK in and out.
std::string helpFilePathFor(const std::string& programFile);

// Where F1 looks for the help, in order: beside the program file, then in the data folder
// of an installed program (share/tarnis/tarnis.hlp of its tree). GBK in and out.
std::vector<std::string> helpFileCandidates(const std::string& programFile);

// The first candidate that is a file; the empty text when there is none.
std::string findHelpFile(const std::string& programFile);

} // namespace tarnis
