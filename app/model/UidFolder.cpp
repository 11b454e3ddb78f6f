/*
 * Turns a UID into a single path component by replacing separators and control bytes, cutting and
 * prefixing, then joins it to a parent folder.
 */
#include "app/model/UidFolder.h"

namespace zo::model {

std::string folderNameForUid(const std::string& uid) {
  std::string name;
  name.reserve(uid.size() + 1);
  for (char c : uid) {
    unsigned char u = static_cast<unsigned char>(c);
    name += (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) ? '_' : c;
  }
  // NAME_MAX on Linux is 255 bytes.
  if (name.size() > 200) name.resize(200);
  // Runs after the cut, so a name can reach 201 bytes; ".." becomes "_..".
  if (name.empty() || name[0] == '.') name.insert(name.begin(), '_');
  return name;
}

std::string folderForUid(const std::string& parent, const std::string& uid) {
  std::string base = parent;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base + "/" + folderNameForUid(uid);
}

}  // namespace zo::model
