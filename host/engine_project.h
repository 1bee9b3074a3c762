#pragma once

#include <string>
#include <vector>

namespace qv::host {

// Where the application lives (the folder "data" beside the executable) and the arguments it
// is handed.
struct EngineProject {
    std::string folder = "data";
    std::vector<std::string> arguments;
};

}  // namespace qv::host
