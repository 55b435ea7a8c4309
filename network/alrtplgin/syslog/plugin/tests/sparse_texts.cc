// A language resource library that lacks most message texts: the virus line format, the
// unknown-virus name and every action name are missing, so that a test sees what a message
// looks like with missing format and name resources.
#include <iterator>

#include "addons/uires/uires_tables.h"

namespace uires {
namespace {

constexpr Text kStrings[] = {
    {205, "Sparse texts"},     {14, "Virus events"},    {15, "Event log events"},
    {132, "Computer: %s"},     {133, "IP address: %s"}, {135, "Virus type: %s"},
    {208, "Action taken: %s"}, {111, "Worm"},
};

}  // namespace

extern const Tables kTables = {1252, "WINDOWS-1252", kStrings, std::size(kStrings), nullptr, 0};

}  // namespace uires
