/*
 * Represents one row of the device tables as a node in a tree of regions and devices.
 * initWithNSDictionary builds a node from a row, columns() turns it back into pairs for an insert,
 * and keyTypes() describes the table, so a column added to one belongs in all three. Child nodes
 * live only in memory, in belowArr, under shared ownership.
 */
#include "app/model/DevItem.h"

using namespace zo::model;

// Numbers and flags are kept as text: a quality of 2 becomes "2" and true becomes "1", the forms
// the region and device queries compare with.
DevItem::DevItem(std::string dev_uid_, std::string dev_nickname_, std::string dev_name_, std::string dev_pwd_,
                 std::string view_acc_, std::string view_pwd_, std::string channel_, long video_quality_,
                 std::string regionName_, bool isTheRegion_, std::string fatherRegion_, bool isAutoSize_)
    : dev_uid(std::move(dev_uid_)),
      dev_nickname(std::move(dev_nickname_)),
      dev_name(std::move(dev_name_)),
      dev_pwd(std::move(dev_pwd_)),
      view_acc(std::move(view_acc_)),
      view_pwd(std::move(view_pwd_)),
      channel(std::move(channel_)),
      video_quality(std::to_string(video_quality_)),
      regionName(std::move(regionName_)),
      isTheRegion(isTheRegion_ ? "1" : "0"),
      fatherRegion(std::move(fatherRegion_)),
      isAutoSize(isAutoSize_ ? "1" : "0") {}

// Releases the tree with a work list, so a very deep one cannot exhaust the stack. For a chain
// A-B-C, destroying A queues B; B's child C is queued before B goes, so B dies with an empty list.
DevItem::~DevItem() {
  std::vector<std::shared_ptr<DevItem>> pending = std::move(belowArr);
  while (!pending.empty()) {
    std::shared_ptr<DevItem> node = std::move(pending.back());
    pending.pop_back();
    // A node held only here goes now: take its children first so its own release does not recurse.
    if (node.use_count() == 1) {
      for (auto& child : node->belowArr) pending.push_back(std::move(child));
      node->belowArr.clear();
    }
  }
}

std::shared_ptr<DevItem> DevItem::initWithNSDictionary(const SqlRow& row) {
  return std::make_shared<DevItem>(
      rowText(row, "dev_uid"), rowText(row, "dev_nickname"), rowText(row, "dev_name"),
      rowText(row, "dev_pwd"), rowText(row, "view_acc"), rowText(row, "view_pwd"), rowText(row, "channel"),
      static_cast<long>(rowInteger(row, "video_quality")), rowText(row, "regionName"),
      rowBool(row, "isTheRegion"), rowText(row, "fatherRegion"), rowBool(row, "isAutoSize"));
}

std::shared_ptr<DevItem> DevItem::initAsOneDeviceDeStateItem() {
  auto item = std::shared_ptr<DevItem>(new DevItem());
  item->isDevConctStateItem = true;
  return item;
}

bool DevItem::isNodeAsRegion() const { return valueBool(SqlValue(isTheRegion)); }

bool DevItem::isNodeInLiveShowVC() const { return !isDevConctStateItem; }

void DevItem::addSonItem(std::shared_ptr<DevItem> son) {
  if (isDevConctStateItem || !son) return;  // a placeholder has no child list
  belowArr.push_back(std::move(son));
}

size_t DevItem::getBelowSonArrayNumbers() const { return belowArr.size(); }

// Returns a copy of the list, so it stays valid while children are added, but the nodes in it are
// the shared ones.
std::vector<std::shared_ptr<DevItem>> DevItem::getBelowSonArray() const { return belowArr; }

std::string DevItem::description() const { return isNodeAsRegion() ? regionName : dev_uid + dev_name; }

SqlPairs DevItem::columns() const {
  return {{"dev_uid", dev_uid},         {"dev_nickname", dev_nickname},   {"dev_name", dev_name},
          {"dev_pwd", dev_pwd},         {"view_acc", view_acc},           {"view_pwd", view_pwd},
          {"channel", channel},         {"video_quality", video_quality}, {"regionName", regionName},
          {"isTheRegion", isTheRegion}, {"fatherRegion", fatherRegion},   {"isAutoSize", isAutoSize}};
}

// createTables demands every name listed here in a stored table and adds none itself, so a new
// entry makes existing files fail to open unless they are migrated first.
const SqlKeyTypes& DevItem::keyTypes() {
  static const SqlKeyTypes types = {
      {"dev_uid", "TEXT"},        {"dev_nickname", "TEXT"},     {"dev_name", "TEXT"},
      {"dev_pwd", "TEXT"},        {"view_acc", "TEXT"},         {"view_pwd", "TEXT"},
      {"channel", "TEXT"},        {"video_quality", "INTEGER"}, {"regionName", "TEXT"},
      {"isTheRegion", "boolean"}, {"fatherRegion", "TEXT"},     {"isAutoSize", "boolean"}};
  return types;
}
