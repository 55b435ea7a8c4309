// Whether a windowed start can work: the display's platform plug-in loads. A plug-in that cannot
// reach its display ends the process when the application object is made, so a child process
// tries first and tells through its exit status. `program` is the program's argv[0].
#pragma once

namespace qtui {

bool PlatformLoads(char* program);

}  // namespace qtui
