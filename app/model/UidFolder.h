// Device UIDs come from the database and from the network; where one names a folder or a file it
// must never leave the folder it is placed in.
#pragma once

#include <string>

namespace zo::model {

// A single path component for `uid`: "/", "\", control characters and NUL become "_", and a
// component that would be empty or begin with "." (".", "..", hidden names) gets a "_" in front.
std::string folderNameForUid(const std::string& uid);
// `parent` + "/" + folderNameForUid(uid).
std::string folderForUid(const std::string& parent, const std::string& uid);

}  // namespace zo::model
