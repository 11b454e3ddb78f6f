// One row of the device tables and one node of every region/device tree: twelve text columns
// (the columns of tab_Devices and tab_DevicesNeedConnect, same names), child nodes, and the camera
// a page bound to a device node.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/model/SqliteTool.h"

class MyDefCamera;

class DevItem {
 public:
  DevItem(std::string dev_uid, std::string dev_nickname, std::string dev_name, std::string dev_pwd,
          std::string view_acc, std::string view_pwd, std::string channel, long video_quality,
          std::string regionName, bool isTheRegion, std::string fatherRegion, bool isAutoSize);
  DevItem(const DevItem&) = default;
  DevItem(DevItem&&) = default;
  DevItem& operator=(const DevItem&) = default;
  DevItem& operator=(DevItem&&) = default;
  // Releases the nodes below without recursion, so a tree of any depth goes without using up the
  // stack.
  ~DevItem();

  // From a row of tab_Devices or tab_DevicesNeedConnect. A missing key gives an empty text ("0"
  // for video_quality, isTheRegion and isAutoSize).
  static std::shared_ptr<DevItem> initWithNSDictionary(const SqlRow& row);
  // A placeholder child row that shows its device's connection state; it has no child list.
  static std::shared_ptr<DevItem> initAsOneDeviceDeStateItem();

  bool isNodeAsRegion() const;      // isTheRegion reads as true
  bool isNodeInLiveShowVC() const;  // not a placeholder
  void addSonItem(std::shared_ptr<DevItem> son);
  size_t getBelowSonArrayNumbers() const;
  std::vector<std::shared_ptr<DevItem>> getBelowSonArray() const;
  // Region node: its name; device node: the UID immediately followed by the name.
  std::string description() const;

  // The twelve columns, in table order, as the device inserts write them.
  SqlPairs columns() const;
  // The column names and type words of the device tables.
  static const SqlKeyTypes& keyTypes();

  std::string dev_uid, dev_nickname, dev_name, dev_pwd, view_acc, view_pwd, channel;
  std::string video_quality;  // "0" high-definition main stream, "1" fluent sub-stream
  std::string regionName;
  std::string isTheRegion;  // "1" region node, "0" device node
  std::string fatherRegion;
  std::string isAutoSize;  // "1" keep the picture's aspect ratio, "0" fill the pane
  std::vector<std::shared_ptr<DevItem>> belowArr;
  std::shared_ptr<MyDefCamera> myDefCam;
  bool isNeedCollapse = false;
  bool isDevConctStateItem = false;
  int32_t devConctState = 0;

 private:
  DevItem() = default;
};
