#pragma once

#include <string>

// A path of the build machine as the test program's own system reads it: unchanged on Linux;
// under Wine, where the build machine's file system is drive Z:, "/a/b" becomes "Z:\a\b".
std::string nativePath (const std::string& buildMachinePath);
